#include "platform/terminal/key_decoder.hpp"

#include "pc/cp437.hpp"
#include "platform/key_events.hpp"

namespace hb::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// The code of the Pause key in CSI code u reports.
constexpr int kPauseKeyCode = 57362;

void key(std::vector<InputEvent> &out, std::uint8_t code) {
  out.push_back({InputEvent::Kind::key, KeyPress{code, 0}, 0});
}

// The code page 437 code of a character typed as Unicode, or 0 when the
// code page has none. Only the codes above ASCII count: the glyphs of the
// control codes are not keys.
std::uint8_t cp437Code(char32_t ch) {
  const auto code = cp437::codeOf(ch);
  return code && *code >= 127 ? *code : 0;
}

// A key the terminal names by a sequence, as the PC key mapping takes it:
// its place, and for a keypad key that types a character the character.
// The modifiers a terminal adds to a sequence (a second parameter, rxvt's
// endings) are left out: a modified key is the plain key, in every terminal
// alike. A terminal has no full screen of its own, so F11 is the PC's.
void placeKey(std::vector<InputEvent> &out, pc::KeyPlace place,
              char32_t text = 0) {
  if (const auto event = inputEventFor(
          pc::mapPcKey({place, text, {}}, pc::FullScreenKeys::pc)))
    out.push_back(*event);
}

// F1 to F12 by number, and the keypad's digit keys.
constexpr pc::KeyPlace functionKey(int n) {
  return static_cast<pc::KeyPlace>(static_cast<int>(pc::KeyPlace::f1) + n - 1);
}
constexpr pc::KeyPlace keypadDigit(int n) {
  return n == 0 ? pc::KeyPlace::keypad0
                : static_cast<pc::KeyPlace>(
                      static_cast<int>(pc::KeyPlace::keypad1) + n - 1);
}

// The keys sent as ESC [ n ~ (also with the rxvt endings ^ @ $).
pc::KeyPlace tildeKey(int n) {
  using pc::KeyPlace;
  switch (n) {
  case 1:
  case 7:
    return KeyPlace::home;
  case 2:
    return KeyPlace::insert;
  case 3:
    return KeyPlace::del;
  case 4:
  case 8:
    return KeyPlace::end;
  case 5:
    return KeyPlace::pageUp;
  case 6:
    return KeyPlace::pageDown;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return functionKey(n - 10);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return functionKey(n - 11);
  case 23:
  case 24:
    return functionKey(n - 12);
  default:
    return KeyPlace::unknown;
  }
}

pc::KeyPlace arrowKey(std::uint8_t final) {
  switch (final) {
  case 'A':
  case 'a':
    return pc::KeyPlace::up;
  case 'B':
  case 'b':
    return pc::KeyPlace::down;
  case 'C':
  case 'c':
    return pc::KeyPlace::right;
  case 'D':
  case 'd':
    return pc::KeyPlace::left;
  default:
    return pc::KeyPlace::unknown;
  }
}

// The finals that CSI and SS3 sequences share: the arrows (with rxvt's
// lower-case forms), Home, End and F1 to F4; unknown for any other.
pc::KeyPlace cursorKey(std::uint8_t final) {
  if (const pc::KeyPlace arrow = arrowKey(final);
      arrow != pc::KeyPlace::unknown)
    return arrow;
  if (final == 'H')
    return pc::KeyPlace::home;
  if (final == 'F')
    return pc::KeyPlace::end;
  if (final >= 'P' && final <= 'S')
    return functionKey(1 + (final - 'P'));
  return pc::KeyPlace::unknown;
}

// The keypad in application mode (SS3 and a letter), by place: the PC key
// mapping reads it as the PC's keypad without Num Lock.
struct KeypadKey {
  std::uint8_t final;
  pc::KeyPlace place;
  char32_t text = 0;
};
constexpr KeypadKey kKeypad[] = {
    {'p', keypadDigit(0)},
    {'q', keypadDigit(1)},
    {'r', keypadDigit(2)},
    {'s', keypadDigit(3)},
    {'t', keypadDigit(4)},
    {'u', keypadDigit(5)},
    {'v', keypadDigit(6)},
    {'w', keypadDigit(7)},
    {'x', keypadDigit(8)},
    {'y', keypadDigit(9)},
    {'n', pc::KeyPlace::keypadPoint},
    {'M', pc::KeyPlace::keypadEnter},
    {'I', pc::KeyPlace::tab},
    {'j', pc::KeyPlace::keypadMultiply},
    {'k', pc::KeyPlace::keypadPlus},
    {'l', pc::KeyPlace::keypadComma, U','},
    {'m', pc::KeyPlace::keypadMinus},
    {'o', pc::KeyPlace::keypadDivide},
    {'X', pc::KeyPlace::keypadEqual, U'='},
};

} // namespace

void KeyDecoder::feed(const std::uint8_t *bytes, std::size_t count, Time now,
                      std::vector<InputEvent> &out) {
  if (count == 0)
    return;
  if (now - last_ >= kEscapeWait)
    afterCr_ = false; // a line feed long after a return is a key of its own
  for (std::size_t i = 0; i < count; ++i)
    step(bytes[i], out);
  last_ = now;
}

void KeyDecoder::expire(Time now, std::vector<InputEvent> &out) {
  if (state_ == State::ground || now - last_ < kEscapeWait)
    return;
  // What a terminal sends as one write never waits this long between its
  // bytes, so this was typed: ESC alone is Escape, ESC and the introducer
  // of a sequence or a string is Alt with that key, anything longer is a
  // broken sequence or string.
  if (state_ == State::escape)
    key(out, kEsc);
  else if (state_ == State::csi && length_ == 0)
    altWith('[', out);
  else if (state_ == State::ss3 && length_ == 0)
    altWith('O', out);
  else if (state_ == State::controlString && length_ == 0 && !stringEscape_)
    altWith(introducer_, out);
  state_ = State::ground;
}

std::optional<Time> KeyDecoder::deadline() const {
  if (state_ == State::ground)
    return std::nullopt;
  return last_ + kEscapeWait;
}

void KeyDecoder::step(std::uint8_t byte, std::vector<InputEvent> &out) {
  switch (state_) {
  case State::ground:
    ground(byte, out);
    break;
  case State::escape:
    escape(byte, out);
    break;
  case State::csi:
  case State::ss3:
  case State::mouse:
  case State::linuxFunction:
    sequence(byte, out);
    break;
  case State::controlString:
    controlString(byte, out);
    break;
  case State::utf8:
    utf8(byte, out);
    break;
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<InputEvent> &out) {
  const bool afterCr = afterCr_;
  afterCr_ = false;
  if (byte == kEsc) {
    state_ = State::escape;
  } else if (byte == 3) {
    out.push_back({InputEvent::Kind::breakKey, {}, 0});
  } else if (byte == 26) {
    out.push_back({InputEvent::Kind::suspend, {}, 0});
  } else if (byte == 19) {
    // Ctrl-S, the terminal's own "stop": the PC's Pause key.
    out.push_back({InputEvent::Kind::pauseKey, {}, 0});
  } else if (byte == '\r') {
    key(out, 13);
    afterCr_ = true;
  } else if (byte == '\n') {
    // Enter, as terminals that send a line feed for it mean; a return and a
    // line feed together are one Enter.
    if (!afterCr)
      key(out, 13);
  } else if (byte == 0x7F) {
    key(out, 8); // the Backspace key of most terminals
  } else if (byte == 0) {
    // Ctrl-Space: the PC has no character for it.
  } else if (byte < 0x80) {
    key(out, byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::utf8;
    codePoint_ = byte & 0x1Fu;
    continuations_ = 1;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::utf8;
    codePoint_ = byte & 0x0Fu;
    continuations_ = 2;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::utf8;
    codePoint_ = byte & 0x07u;
    continuations_ = 3;
    minimum_ = 0x10000;
  }
  // Any other byte above ASCII is not the start of a character: dropped.
}

void KeyDecoder::escape(std::uint8_t byte, std::vector<InputEvent> &out) {
  if (byte == '[') {
    startSequence(State::csi);
  } else if (byte == 'O') {
    startSequence(State::ss3);
  } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' ||
             byte == 'X') {
    // A control string (OSC, DCS, APC, PM, SOS): a terminal's answer or
    // report, never a key. Dropped whole.
    state_ = State::controlString;
    introducer_ = byte;
    stringEscape_ = false;
    length_ = 0;
  } else if (byte == kEsc) {
    key(out, kEsc); // the first was Escape; the second starts anew
  } else {
    state_ = State::ground;
    altWith(byte, out);
  }
}

// The PC gives Alt with a letter or a digit as code 0 and the key's scan
// code; Alt with any other key is the key itself.
void KeyDecoder::altWith(std::uint8_t byte, std::vector<InputEvent> &out) {
  if (const auto alt = pc::altKeyFor(byte)) {
    out.push_back({InputEvent::Kind::key, *alt, 0});
    return;
  }
  ground(byte, out);
}

void KeyDecoder::controlString(std::uint8_t byte,
                               std::vector<InputEvent> &out) {
  if (stringEscape_) {
    stringEscape_ = false;
    if (byte == '\\') {
      state_ = State::ground; // ESC backslash: the string terminator
      return;
    }
    // Any other sequence ends the string and starts anew.
    state_ = State::escape;
    escape(byte, out);
    return;
  }
  if (byte == 7) {
    state_ = State::ground; // BEL ends an OSC string, as xterm has it
  } else if (byte == kEsc) {
    stringEscape_ = true;
  } else {
    ++length_;
  }
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameters_.fill(0);
  parameterCount_ = 0;
  length_ = 0;
  unusual_ = false;
}

void KeyDecoder::sequence(std::uint8_t byte, std::vector<InputEvent> &out) {
  if (state_ == State::mouse) {
    // X10 mouse report: three raw bytes, each 32 or more.
    if (byte >= 0x20) {
      if (--toSkip_ == 0)
        state_ = State::ground;
      return;
    }
    state_ = State::ground;
    ground(byte, out);
    return;
  }
  if (state_ == State::linuxFunction) {
    // ESC [ [ A to ESC [ [ E: F1 to F5 of the Linux console.
    state_ = State::ground;
    if (byte >= 'A' && byte <= 'E')
      placeKey(out, functionKey(1 + (byte - 'A')));
    else if (byte < 0x20 || byte >= 0x7F)
      ground(byte, out);
    return;
  }
  ++length_;
  if (byte >= '0' && byte <= '9') {
    if (parameterCount_ == 0)
      parameterCount_ = 1;
    if (parameterCount_ <= kMaxParameters) {
      int &p = parameters_[parameterCount_ - 1];
      p = p >= 10000 ? p : p * 10 + (byte - '0');
    }
  } else if (byte == ';') {
    if (parameterCount_ == 0)
      parameterCount_ = 1;
    ++parameterCount_;
    if (parameterCount_ > kMaxParameters)
      unusual_ = true;
  } else if (byte == '$' && state_ == State::csi) {
    finishCsi(byte, out); // rxvt's Shift with ESC [ n $
  } else if ((byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x3F)) {
    unusual_ = true; // intermediates, sub-parameters, private markers
  } else if (byte >= 0x40 && byte <= 0x7E) {
    if (state_ == State::csi)
      finishCsi(byte, out);
    else
      finishSs3(byte, out);
  } else {
    // A control byte or a byte above ASCII cannot be part of the sequence:
    // the sequence is broken and dropped; the byte counts on its own.
    state_ = State::ground;
    ground(byte, out);
  }
}

bool KeyDecoder::plainFirstParameter() const {
  return parameterCount_ == 0 || parameters_[0] <= 1;
}

void KeyDecoder::finishCsi(std::uint8_t final, std::vector<InputEvent> &out) {
  state_ = State::ground;
  if (unusual_)
    return;
  if (final == 'M' && parameterCount_ == 0) {
    state_ = State::mouse;
    toSkip_ = 3;
    return;
  }
  if (final == '[' && parameterCount_ == 0) {
    state_ = State::linuxFunction;
    return;
  }
  if (final == '~' || final == '^' || final == '@' || final == '$') {
    placeKey(out, tildeKey(parameters_[0]));
    return;
  }
  if (final == 'n') {
    if (parameterCount_ == 1 && parameters_[0] == 0 && pacer_ != nullptr)
      pacer_->answerCame();
    return;
  }
  if (final == 'u') {
    // The Pause key, where the terminal reports it by its code (kitty's
    // keyboard protocol); other keys reported so are not the PC's.
    if (parameters_[0] == kPauseKeyCode)
      placeKey(out, pc::KeyPlace::pause);
    return;
  }
  if (final >= 'a' && final <= 'd') {
    if (parameterCount_ == 0)
      placeKey(out, arrowKey(final)); // rxvt's Shift with an arrow
    return;
  }
  if (!plainFirstParameter() || parameterCount_ > 2)
    return;
  if (final == 'Z')
    placeKey(out, pc::KeyPlace::tab); // Shift-Tab
  else
    placeKey(out, cursorKey(final));
  // Focus reports, kitty keys and the rest are not keys of the PC.
}

void KeyDecoder::finishSs3(std::uint8_t final, std::vector<InputEvent> &out) {
  state_ = State::ground;
  if (unusual_)
    return;
  if (const pc::KeyPlace place = cursorKey(final);
      place != pc::KeyPlace::unknown) {
    placeKey(out, place);
    return;
  }
  for (const KeypadKey &k : kKeypad)
    if (k.final == final) {
      placeKey(out, k.place, k.text);
      return;
    }
}

void KeyDecoder::utf8(std::uint8_t byte, std::vector<InputEvent> &out) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::ground; // broken character: dropped
    ground(byte, out);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--continuations_ > 0)
    return;
  state_ = State::ground;
  if (codePoint_ < minimum_ || (codePoint_ >= 0xD800 && codePoint_ < 0xE000))
    return; // overlong or a surrogate: not a character
  if (const std::uint8_t code = cp437Code(codePoint_); code != 0)
    key(out, code);
}

} // namespace hb::platform
