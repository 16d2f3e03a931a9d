#include "platform/audio/background_audio.hpp"

#include "platform/audio/audio.hpp"
#include "platform/headless/headless.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace hb::platform {

namespace {

// Sound libraries below SDL (ALSA above all) write their complaints straight
// to stderr while a device is looked for or let go; they go nowhere. Only
// the program's own thread moves standard error, and only while it waits
// here: a device thread left behind must not take it along.
class QuietStderr {
public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0)
      dup2(null, STDERR_FILENO);
    if (null >= 0)
      close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

private:
  int saved_ = -1;
};

// Something done on a thread of its own, waited for up to a time limit.
// Past the limit the thread goes on alone and keeps what it holds alive.
struct Errand {
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;

  void finish() {
    const std::lock_guard lock(mutex);
    done = true;
    doneSignal.notify_all();
  }
  bool waitFor(Duration limit) {
    std::unique_lock lock(mutex);
    return doneSignal.wait_for(lock, limit, [this] { return done; });
  }
};

// A device thread was left to the end of the process.
std::atomic<bool> leftBehind{false};

} // namespace

struct BackgroundAudio::Opening : Errand {
  std::unique_ptr<SdlAudio> device; // guarded by the mutex
  bool abandoned = false;           // nobody will take the device
  std::atomic<bool> finished{false};
};

BackgroundAudio::BackgroundAudio(Duration openWait, Duration closeWait)
    : opening_(std::make_shared<Opening>()), closeWait_(closeWait) {
  const QuietStderr quiet;
  std::thread([opening = opening_] {
    std::unique_ptr<SdlAudio> device = SdlAudio::open();
    {
      const std::lock_guard lock(opening->mutex);
      if (!opening->abandoned)
        opening->device = std::move(device);
      opening->finished = true;
    }
    opening->finish();
    // A device opened for nobody is let go here, on this thread.
  }).detach();
  opening_->waitFor(openWait);
}

SdlAudio *BackgroundAudio::device() {
  if (!settled_ && opening_->finished) {
    const std::lock_guard lock(opening_->mutex);
    device_ = std::move(opening_->device);
    settled_ = true;
  }
  return device_.get();
}

BackgroundAudio::~BackgroundAudio() {
  const QuietStderr quiet;
  if (!settled_) {
    const std::lock_guard lock(opening_->mutex);
    device_ = std::move(opening_->device);
    opening_->abandoned = true;
    if (!opening_->finished)
      leftBehind = true;
  }
  if (!device_)
    return;
  auto closing = std::make_shared<Errand>();
  std::thread([closing, device = std::move(device_)]() mutable {
    device.reset();
    closing->finish();
  }).detach();
  if (!closing->waitFor(closeWait_))
    leftBehind = true;
}

void BackgroundAudio::play(const ToneSegment &tone) {
  if (SdlAudio *sdl = device())
    sdl->play(tone);
}

void BackgroundAudio::silence(Time at) {
  if (SdlAudio *sdl = device())
    sdl->silence(at);
}

void BackgroundAudio::suspend() {
  if (SdlAudio *sdl = device())
    sdl->suspend();
}

void BackgroundAudio::resume() {
  if (SdlAudio *sdl = device())
    sdl->resume();
}

bool BackgroundAudio::stillOpening() const { return !opening_->finished; }

bool soundLeftBehind() { return leftBehind; }

std::unique_ptr<Audio> openAudio(bool mute) {
  if (mute)
    return std::make_unique<SilentAudio>();
  auto audio = std::make_unique<BackgroundAudio>();
  if (audio->device() == nullptr && !audio->stillOpening())
    return std::make_unique<SilentAudio>(); // there is no device
  return audio;
}

} // namespace hb::platform
