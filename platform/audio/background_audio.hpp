// The sound device opened and closed on threads of their own, each waited
// for only so long: a device that takes long to answer, or never does, and
// an output that has stalled hold up neither the title nor the exit. Until
// the device is ready the game is silent, with the same timing.
#pragma once

#include "platform/audio/sdl_audio.hpp"
#include "platform/platform.hpp"

#include <chrono>
#include <memory>

namespace hb::platform {

class BackgroundAudio final : public Audio {
public:
  // How long the opening and the closing are waited for.
  static constexpr Duration kOpenWait = std::chrono::milliseconds(250);
  static constexpr Duration kCloseWait = std::chrono::milliseconds(250);

  // Starts opening the default device and waits for it up to `openWait`;
  // past that it goes on opening in the background. What the sound
  // libraries print on stderr meanwhile goes nowhere.
  explicit BackgroundAudio(Duration openWait = kOpenWait,
                           Duration closeWait = kCloseWait);
  // Closes the device, waiting up to the close wait; a device that does not
  // close by then (or is still opening) is left to the end of the process.
  ~BackgroundAudio() override;
  BackgroundAudio(const BackgroundAudio &) = delete;
  BackgroundAudio &operator=(const BackgroundAudio &) = delete;

  void play(const ToneSegment &tone) override;
  void silence(Time at) override;
  void suspend() override;
  void resume() override;

  // The device once it is open; null while it is opening, and when there is
  // none.
  SdlAudio *device();
  bool stillOpening() const;

  struct Opening;

private:
  std::shared_ptr<Opening> opening_;
  std::unique_ptr<SdlAudio> device_;
  bool settled_ = false; // the opening has ended, with a device or without
  Duration closeWait_;
};

} // namespace hb::platform
