// What a platform hands the console for a key the PC keyboard delivers.
#pragma once

#include "pc/keyboard/pc_keys.hpp"
#include "platform/platform.hpp"

#include <optional>

namespace hb::platform {

// The input event of an action the PC keyboard delivers (a key, Break,
// Pause); empty for the others, which are the platform's own.
inline std::optional<InputEvent> inputEventFor(const pc::KeyAction &action) {
  switch (action.kind) {
  case pc::KeyAction::Kind::key:
    return InputEvent{InputEvent::Kind::key, action.key, 0};
  case pc::KeyAction::Kind::breakKey:
    return InputEvent{InputEvent::Kind::breakKey, {}, 0};
  case pc::KeyAction::Kind::pause:
    return InputEvent{InputEvent::Kind::pauseKey, {}, 0};
  case pc::KeyAction::Kind::fullScreen:
  case pc::KeyAction::Kind::none:
    break;
  }
  return std::nullopt;
}

} // namespace hb::platform
