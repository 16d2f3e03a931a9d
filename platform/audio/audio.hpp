// The speaker's sound: the tone timeline rendered as a square wave on the
// sound device, or silence with exactly the same timing.
#pragma once

#include "platform/platform.hpp"

#include <memory>

namespace hb::platform {

// The sound device through SDL2 (a BackgroundAudio: silent until the device
// is ready, never waited for long), or the headless platform's SilentAudio
// when `mute` is set or no device can be opened. Never prints anything and
// never fails.
std::unique_ptr<Audio> openAudio(bool mute);

// True once a sound device was left to the end of the process, still
// opening or not closed in time. Its thread may be stuck inside a stream
// that exit() would flush, and wait on for ever: the process then ends
// with _Exit, after flushing its own output.
bool soundLeftBehind();

} // namespace hb::platform
