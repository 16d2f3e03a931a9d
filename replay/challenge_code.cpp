/*
 * Converts between a game's 24-bit code and its six-digit text, and derives a day's code from a
 * date string. The functions share no state; the text utcDate returns has the form publicDayCode
 * hashes.
 */
#include "replay/challenge_code.hpp"

#include <cstdio>

namespace hb {

namespace {
constexpr std::uint32_t kCodeMask = 0xFFFFFF;

int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  return -1;
}
} // namespace

std::optional<std::uint32_t> parseChallengeCode(std::string_view text) {
  if (text.size() != 6)
    return std::nullopt;
  std::uint32_t code = 0;
  for (const char ch : text) {
    const int digit = hexDigit(ch);
    if (digit < 0)
      return std::nullopt;
    // Six digits of four bits fill 24 bits at most, so this cannot overflow: "00001f" ends as 1 *
    // 16 + 15 = 31.
    code = code * 16 + static_cast<std::uint32_t>(digit);
  }
  return code;
}

std::string challengeCodeText(std::uint32_t code) {
  char text[8];
  // Bits above the low 24 are dropped, so the text stays six digits long and parses back.
  std::snprintf(text, sizeof text, "%06x", code & kCodeMask);
  return text;
}

std::uint32_t publicDayCode(std::string_view date) {
  std::uint32_t hash = 2166136261u;
  for (const char ch : date) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 16777619u;
  }
  return (hash >> 24) ^ (hash & kCodeMask);
}

std::string utcDate(std::chrono::system_clock::time_point moment) {
  const auto days = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{days};
  char text[16];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

} // namespace hb
