// The speaker through a real SDL audio device: SDL's disk driver writes the
// device's output to a file, which is measured like the rendered buffer.
// Skipped where the driver is not built into SDL.
#include "console/console.hpp"
#include "platform/audio/background_audio.hpp"
#include "platform/audio/sdl_audio.hpp"
#include "platform/headless/headless.hpp"
#include "tests/support/audio_measure.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hb {
namespace {

using namespace std::chrono_literals;

// Real time, no input: tone() waits as it does in the game.
class RealTimeHost final : public platform::Host {
public:
  Time now() override {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() -
                                            start_);
  }
  platform::WallTime wallClock() override { return {}; }
  void pollInput(std::vector<platform::InputEvent> &events) override {
    if (suspendAt && now() >= *suspendAt) {
      events.push_back({platform::InputEvent::Kind::suspend, {}, 0});
      suspendAt.reset();
    }
  }
  void waitForInput(Time deadline) override {
    if (suspendAt && *suspendAt < deadline)
      deadline = std::max(*suspendAt, now());
    std::this_thread::sleep_until(start_ + deadline);
  }
  // Job control: stopped for a while, then resumed.
  void suspendProcess() override { std::this_thread::sleep_for(100ms); }
  std::optional<Time> suspendAt;

private:
  std::chrono::steady_clock::time_point start_ =
      std::chrono::steady_clock::now();
};

// A console in real time on a given speaker, as the game has it.
struct RealTimeConsole {
  explicit RealTimeConsole(platform::Audio &audio)
      : console(host, display, audio) {
    console.openConsole();
  }
  RealTimeHost host;
  platform::RecordingDisplay display;
  Console console;
};

class DiskDevice : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/hb-audio-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::remove(path_.c_str());
  }
  // The sound device through SDL's disk driver, opened as the program opens
  // it, or null where the driver is not there.
  platform::SdlAudio *openDevice() {
    audio_ = platform::openAudio(false);
    auto *opened = dynamic_cast<platform::BackgroundAudio *>(audio_.get());
    return opened != nullptr ? opened->device() : nullptr;
  }
  void playHitSound();
  std::string path_;
  std::unique_ptr<platform::Audio> audio_;
};

// The disk driver sleeps a fixed time between buffers, so it falls behind
// real time by what each buffer takes to render and write: a few per cent
// in an optimised build, several times that in a debug one. The sound is
// measured once the device has been handed all of it and the silence after
// it, however long that takes (up to a bound, should the device stall).
void playOut(Console &c, const platform::SdlAudio &sdl, std::int64_t until) {
  const Time giveUp = c.speakerSilentAt() + 3s;
  while (sdl.working() && sdl.rendered() < until && c.now() < giveUp)
    c.pauseFor(10ms);
}

// The disk driver paces its buffers in whole milliseconds, by default
// rounded down (10 ms for a buffer of 10.7), so that its clock runs some 5 %
// ahead of the console's; rounded up it runs a little behind, as a device
// may. Either way the hit sound reaches it whole and without a gap.
TEST_F(DiskDevice, HitSoundReachesTheDeviceWithExactPitchAndLength) {
  for (const char *delayMs : {"", "11"}) {
    SCOPED_TRACE(::testing::Message() << "SDL_DISKAUDIODELAY=" << delayMs);
    if (*delayMs != 0)
      setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    playHitSound();
    if (HasFatalFailure() || IsSkipped())
      return;
  }
}

void DiskDevice::playHitSound() {
  platform::SdlAudio *sdl = openDevice();
  if (sdl == nullptr)
    GTEST_SKIP() << "SDL's disk audio driver is not available";
  const int rate = sdl->sampleRate();
  {
    RealTimeConsole rt(*sdl);
    Console &c = rt.console;
    c.pauseFor(30ms); // let the device settle into its rhythm
    for (const auto &t : testing::kHitTones)
      c.tone(t.frequency, t.ticks);
    playOut(c, *sdl, sdl->queuedEnd() + rate / 10);
  }
  audio_.reset(); // closes the device and the file

  const std::vector<double> x = testing::readSamples(path_);
  ASSERT_GT(x.size(), static_cast<std::size_t>(rate)) << "too little output";

  std::vector<double> nominal;
  for (const auto &t : testing::kHitTones)
    nominal.push_back(t.frequency);
  const testing::MeasuredSound m =
      testing::measureTones(x, rate, nominal, pc::kSpeakerLevel);
  ASSERT_EQ(m.problem, "");
  const double samplesPerUnit = 2048.0 / 1193180 * rate;
  int units = 0;
  for (std::size_t s = 0; s < 6; ++s) {
    SCOPED_TRACE(::testing::Message() << "tone " << s);
    const testing::MeasuredTone &t = m.tones[s];
    EXPECT_NEAR(t.start - m.start, units * samplesPerUnit, 1.0);
    units += 32 * testing::kHitTones[s].ticks;
    const double pitch = testing::timerPitch(testing::kHitTones[s].frequency);
    EXPECT_NEAR(t.frequencyHz, pitch, 0.005 * pitch);
    EXPECT_NEAR(20 * std::log10(t.rms), -10, 0.5);
  }
  EXPECT_NEAR(m.end - m.start, units * samplesPerUnit, 1.0);
  EXPECT_LE(m.longestQuiet, 3) << "a gap";
}

// Suspended while a tone sounds: the tone stops; after the resume the rest
// of it sounds, as the console's clock stood still meanwhile, and the tone
// that waited for it follows without a gap, at its pitch and length.
TEST_F(DiskDevice, SuspendSilencesTheToneAndResumeGoesOnWhereItStood) {
  platform::SdlAudio *sdl = openDevice();
  if (sdl == nullptr)
    GTEST_SKIP() << "SDL's disk audio driver is not available";
  const int rate = sdl->sampleRate();
  const double samplesPerTick = 65536.0 / 1193180 * rate;
  {
    RealTimeConsole rt(*sdl);
    Console &c = rt.console;
    c.pauseFor(30ms);
    const Time first = c.now();
    c.tone(37, 20); // 1.1 s
    rt.host.suspendAt = c.now() + 100ms;
    c.tone(100, 2); // waits for the whole first tone, on the console's clock
    EXPECT_NEAR(std::chrono::duration<double>(c.now() - first).count(),
                20 * 65536.0 / 1193180, 0.01);
    playOut(c, *sdl, sdl->queuedEnd() + rate / 10);
  }
  audio_.reset();
  const std::vector<double> x = testing::readSamples(path_);
  const double level = pc::kSpeakerLevel;
  const testing::MeasuredSound m =
      testing::measureTones(x, rate, {37, 37, 100}, level);
  ASSERT_EQ(m.problem, "");
  // The first tone stopped with the suspend, after about 100 ms (and what
  // the device had been handed ahead of it).
  auto cut = static_cast<std::size_t>(m.start);
  for (int quiet = 0; quiet < 100 && cut < x.size(); ++cut)
    quiet = std::abs(x[cut]) < level / 4 ? quiet + 1 : 0;
  const double before = static_cast<double>(cut) - 100 - m.start;
  EXPECT_GT(before / rate, 0.06);
  EXPECT_LT(before / rate, 0.16);
  const double rest = m.tones[2].start - m.tones[1].start;
  EXPECT_GT(m.tones[1].start - static_cast<double>(cut), rate / 20)
      << "silent while suspended";
  EXPECT_NEAR(before + rest, 20 * samplesPerTick, 0.04 * rate)
      << "the first tone sounds for its length in all";
  EXPECT_LE(m.longestQuiet, m.tones[1].start - static_cast<double>(cut) + 100)
      << "a gap after the suspend's";
  EXPECT_NEAR(m.tones[2].frequencyHz, testing::timerPitch(100),
              0.005 * testing::timerPitch(100));
  EXPECT_NEAR(m.end - m.tones[2].start, 2 * samplesPerTick, 2.0);
}

// A device that fails while the game runs leaves silence with the same
// timing: writing to a full disk is such a failure.
TEST_F(DiskDevice, FailingDeviceFallsBackToSilence) {
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  platform::SdlAudio *sdl = openDevice();
  if (sdl == nullptr)
    GTEST_SKIP() << "SDL's disk audio driver is not available";
  RealTimeConsole rt(*sdl);
  Console &c = rt.console;
  c.pauseFor(100ms);
  const Time before = c.now();
  c.tone(100, 1);
  c.tone(200, 1);
  EXPECT_GE(c.now() - before, 50ms);
  EXPECT_LT(c.now() - before, 80ms);
  EXPECT_FALSE(sdl->working());
}

TEST(OpenAudio, MuteOrNoDeviceIsSilentWithoutAWord) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const auto muted = platform::openAudio(true);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto none = platform::openAudio(false);
  // Whatever ALSA finds or does not find, it says nothing about it.
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  platform::openAudio(false).reset();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(dynamic_cast<platform::SilentAudio *>(muted.get()), nullptr);
  EXPECT_NE(dynamic_cast<platform::SilentAudio *>(none.get()), nullptr);
}

} // namespace
} // namespace hb
