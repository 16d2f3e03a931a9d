#include "platform/audio/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace hb::platform {

namespace {
constexpr int kWantedRate = 48000;
constexpr int kWantedBuffer = 512;
// Latency beyond one buffer: room for the game's wait to overrun the end of
// a tone a little and still have the next one follow with no gap.
constexpr int kMarginMs = 20;

void SDLCALL discardLog(void *, int, SDL_LogPriority, const char *) {}

// Holds the device lock for a scope; the callback runs under the same lock.
class DeviceLock {
public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
    SDL_LockAudioDevice(device_);
  }
  ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
  DeviceLock(const DeviceLock &) = delete;
  DeviceLock &operator=(const DeviceLock &) = delete;

private:
  SDL_AudioDeviceID device_;
};
} // namespace

std::unique_ptr<SdlAudio> SdlAudio::open() {
  // SDL must neither take over the terminal's signals nor write on the
  // screen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "HULL BREAKER");
  SDL_LogSetOutputFunction(discardLog, nullptr);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return nullptr;
  std::unique_ptr<SdlAudio> audio(new SdlAudio);
  SDL_AudioSpec wanted{};
  wanted.freq = kWantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kWantedBuffer;
  wanted.callback = &SdlAudio::fill;
  wanted.userdata = audio.get();
  SDL_AudioSpec got{};
  // The rate and buffer size may be the device's own; the format and the
  // channel count are converted by SDL if need be.
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                           SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (audio->device_ == 0 || got.freq <= 0) {
    if (audio->device_ != 0)
      SDL_CloseAudioDevice(audio->device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  audio->sampleRate_ = got.freq;
  audio->bufferSamples_ = std::max<int>(got.samples, 1);
  audio->scratch_.resize(static_cast<std::size_t>(audio->bufferSamples_));
  const std::int64_t latency =
      audio->bufferSamples_ +
      static_cast<std::int64_t>(got.freq) * kMarginMs / 1000;
  audio->schedule_.emplace(got.freq, latency);
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0)
    SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::fill(void *self, std::uint8_t *stream, int length) {
  static_cast<SdlAudio *>(self)->render(
      reinterpret_cast<std::int16_t *>(stream), length / 2);
}

// On the device's thread, under the device lock.
void SdlAudio::render(std::int16_t *samples, int count) {
  chunkStart_ = schedule_->synth().position();
  chunkTime_ = std::chrono::steady_clock::now();
  chunkTimed_ = true;
  while (count > 0) {
    const int n = std::min(count, static_cast<int>(scratch_.size()));
    const std::span<float> part(scratch_.data(), static_cast<std::size_t>(n));
    schedule_->render(part);
    for (const float x : part)
      *samples++ = static_cast<std::int16_t>(std::lround(x * 32767.0f));
    count -= n;
  }
}

// The sample being heard about now: where the last callback started, moved
// on by the time since, but never past the samples it rendered.
std::int64_t SdlAudio::playhead() const {
  const std::int64_t position = schedule_->synth().position();
  if (!chunkTimed_)
    return position;
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - chunkTime_)
                         .count();
  const std::int64_t ahead = since * sampleRate_ / 1'000'000'000;
  return std::min(chunkStart_ +
                      std::clamp<std::int64_t>(ahead, 0, bufferSamples_),
                  position);
}

std::int64_t SdlAudio::rendered() const {
  if (device_ == 0)
    return schedule_->synth().position();
  const DeviceLock lock(device_);
  return schedule_->synth().position();
}

std::int64_t SdlAudio::queuedEnd() const {
  if (device_ == 0)
    return schedule_->synth().queuedEnd();
  const DeviceLock lock(device_);
  return schedule_->synth().queuedEnd();
}

// A device that has failed (unplugged, server gone) is let go: the rest of
// the run is silent, with the same timing.
bool SdlAudio::deviceAlive() {
  if (device_ == 0)
    return false;
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED)
    return true;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  return false;
}

void SdlAudio::play(const ToneSegment &tone) {
  if (!deviceAlive())
    return;
  const DeviceLock lock(device_);
  schedule_->play(tone, playhead());
}

void SdlAudio::silence(Time at) {
  if (!deviceAlive())
    return;
  const DeviceLock lock(device_);
  schedule_->silence(at);
}

// A tone that was sounding stops while the program is stopped; after it, the
// next tone starts from silence.
void SdlAudio::suspend() {
  if (!deviceAlive())
    return;
  {
    const DeviceLock lock(device_);
    schedule_->stop();
    chunkTimed_ = false;
  }
  SDL_PauseAudioDevice(device_, 1);
}

void SdlAudio::resume() {
  if (!deviceAlive())
    return;
  SDL_PauseAudioDevice(device_, 0);
}

} // namespace hb::platform
