/*
 * Every request for audio gets silence, whatever the mute flag says.
 */
#include "console/platform/audio/audio.hpp"

namespace hb::platform {

std::unique_ptr<Audio> openAudio(bool) { return std::make_unique<SilentAudio>(); }

} // namespace hb::platform
