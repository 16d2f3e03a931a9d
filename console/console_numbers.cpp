// The clock, the random source, the integer conversion and the end of the
// program on an argument error.
#include "console/console.hpp"

#include <cmath>
#include <cstdio>

namespace hb {

namespace {
constexpr std::uint32_t kRandomModulus = 1u << 24;
} // namespace

// Hundredths of 50 or more round the seconds up, carrying into the minutes
// and hours: 23:59:59.50 reads as 24:00:00.
std::string Console::timeOfDay() {
  platform::WallTime t = host_.wallClock();
  if (t.hundredths >= 50 && ++t.seconds == 60) {
    t.seconds = 0;
    if (++t.minutes == 60) {
      t.minutes = 0;
      ++t.hours;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hours % 100, t.minutes,
                t.seconds);
  return text;
}

// Bits 8 to 23 take n; bits 0 to 7 keep what the draws before left.
void Console::seedRandom(Int16 n) {
  randomState_ =
      static_cast<std::uint32_t>(static_cast<std::uint16_t>(n)) * 256u +
      (randomState_ & 0xFFu);
}

void Console::setRandomState(std::uint32_t state) {
  randomState_ = state % kRandomModulus;
}

double Console::randomFraction() {
  const std::uint64_t next =
      (std::uint64_t{randomState_} * 214013u + 1744579u) % kRandomModulus;
  randomState_ = static_cast<std::uint32_t>(next);
  return static_cast<double>(randomState_) / kRandomModulus;
}

// The nearest integer, halves away from zero.
Int16 Console::roundToInt(double x, Location where) {
  const double magnitude = std::fabs(x);
  double m = std::floor(magnitude);
  if (magnitude - m >= 0.5)
    m += 1;
  const double result = x < 0 ? -m : m;
  if (!(result >= -32768.0 && result <= 32767.0))
    fail("Overflow", "roundToInt", where);
  return static_cast<Int16>(result);
}

// A programming error: the message goes on the screen as it would on the
// PC, and to the user once the terminal is given back; the program then ends
// as endProgram does, but with a failure status.
void Console::fail(std::string_view what, std::string_view operation,
                   const Location &where) {
  std::string message(what);
  lineEnd();
  writeText(message);
  lineEnd();
  message += " in ";
  message += operation;
  message += " at ";
  // A path inside the source tree: the build maps the tree's own place away.
  message += where.file_name();
  message += ':';
  message += std::to_string(where.line());
  endWith(ProgramEnd{1, message, 0});
}

} // namespace hb
