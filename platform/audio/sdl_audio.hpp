// The speaker on a sound device through SDL2's audio subsystem: a callback
// renders the tone schedule; the game's side only adds and cuts tones.
#pragma once

#include "pc/speaker/tone_schedule.hpp"
#include "platform/audio/audio.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hb::platform {

class SdlAudio final : public Audio {
public:
  // The default device, or null when there is none. SDL prints nothing;
  // the libraries below it may, and may take their time: the program opens
  // and closes it through BackgroundAudio.
  static std::unique_ptr<SdlAudio> open();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio &) = delete;
  SdlAudio &operator=(const SdlAudio &) = delete;

  void play(const ToneSegment &tone) override;
  void silence(Time at) override;
  void suspend() override;
  void resume() override;

  int sampleRate() const { return sampleRate_; }
  // False once the device has failed; from then on this is silence.
  bool working() const { return device_ != 0; }
  // Sample positions: how many samples the device has been handed so far,
  // and the end of the last tone queued (rendered() when none is). The
  // device keeps its own pace, which need not be the console's: sound is
  // played out once rendered() has passed the end it is waited for.
  std::int64_t rendered() const;
  std::int64_t queuedEnd() const;

private:
  SdlAudio() = default;
  static void fill(void *self, std::uint8_t *stream, int length);
  void render(std::int16_t *samples, int count);
  bool deviceAlive();
  std::int64_t playhead() const;

  std::uint32_t device_ = 0; // SDL_AudioDeviceID
  int sampleRate_ = 0;
  int bufferSamples_ = 0;
  std::optional<pc::ToneSchedule> schedule_;
  std::vector<float> scratch_;
  // Where the last callback started and when, to tell the sample now being
  // heard between callbacks. Guarded by the device lock.
  std::int64_t chunkStart_ = 0;
  std::chrono::steady_clock::time_point chunkTime_{};
  bool chunkTimed_ = false;
};

} // namespace hb::platform
