// What the terminal sends, turned into the keys it names: characters as
// typed, and for an escape sequence the key's place, which the PC key
// mapping (pc/keyboard/pc_keys.hpp) gives the codes of. Pure: bytes and the
// time they were read go in, events come out, so that every byte sequence
// can be tested and fuzzed without a terminal.
#pragma once

#include "pc/keyboard/pc_keys.hpp"
#include "pc/timer/frame_pacer.hpp"
#include "platform/platform.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hb::platform {

class KeyDecoder {
public:
  // "Terminal OK" status reports (ESC [ 0 n, the answer to ESC [ 5 n) are
  // no keys: they go to `pacer`, or nowhere when there is none.
  KeyDecoder() = default;
  explicit KeyDecoder(pc::FramePacer &pacer) : pacer_(&pacer) {}

  // A sequence left unfinished this long is settled: a lone ESC is the
  // Escape key, anything longer is dropped.
  static constexpr Duration kEscapeWait = std::chrono::milliseconds(25);

  // Decode bytes read at `now`, appending the events they complete.
  void feed(const std::uint8_t *bytes, std::size_t count, Time now,
            std::vector<InputEvent> &out);
  // Settle a sequence that has waited kEscapeWait since its last byte.
  void expire(Time now, std::vector<InputEvent> &out);
  // When expire() would settle what is pending; empty when nothing is.
  std::optional<Time> deadline() const;

private:
  enum class State {
    ground,
    escape,
    csi,
    ss3,
    mouse,
    linuxFunction,
    controlString, // OSC, DCS, APC, PM or SOS: up to BEL or ESC backslash
    utf8
  };

  void step(std::uint8_t byte, std::vector<InputEvent> &out);
  void ground(std::uint8_t byte, std::vector<InputEvent> &out);
  void escape(std::uint8_t byte, std::vector<InputEvent> &out);
  void sequence(std::uint8_t byte, std::vector<InputEvent> &out);
  void utf8(std::uint8_t byte, std::vector<InputEvent> &out);
  void controlString(std::uint8_t byte, std::vector<InputEvent> &out);
  // ESC and `byte`, typed: Alt with that key.
  void altWith(std::uint8_t byte, std::vector<InputEvent> &out);
  void startSequence(State state);
  void finishCsi(std::uint8_t final, std::vector<InputEvent> &out);
  void finishSs3(std::uint8_t final, std::vector<InputEvent> &out);
  // The first parameter is absent or 1: the form keys are sent in, whatever
  // modifier follows.
  bool plainFirstParameter() const;

  pc::FramePacer *pacer_ = nullptr;
  State state_ = State::ground;
  Time last_{};
  bool afterCr_ = false;

  // The sequence being read.
  static constexpr std::size_t kMaxParameters = 4;
  std::array<int, kMaxParameters> parameters_{};
  std::size_t parameterCount_ = 0; // parameters started so far
  std::size_t length_ = 0;         // bytes after the introducer
  bool unusual_ = false; // private markers, intermediates, too many numbers
  int toSkip_ = 0;       // the raw bytes of a mouse report
  std::uint8_t introducer_ = 0; // the letter after ESC of a control string
  bool stringEscape_ = false;   // an ESC inside it: ESC backslash ends it

  // The UTF-8 character being read.
  char32_t codePoint_ = 0;
  char32_t minimum_ = 0;
  int continuations_ = 0;
};

} // namespace hb::platform
