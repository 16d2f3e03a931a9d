// A challenge code names one game: six hexadecimal digits, the random
// source's whole 24-bit state at the moment the game is seeded. And the
// public rule that gives every day its code.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hb {

// "3fa2c1" (either case) → 0x3fa2c1; anything but six hex digits → none.
std::optional<std::uint32_t> parseChallengeCode(std::string_view text);
// Six lower-case digits.
std::string challengeCodeText(std::uint32_t code);

// The day's public code: the 32-bit FNV-1a hash of the date's ten
// characters ("2027-01-04"), its top eight bits folded onto the low 24 by
// exclusive or. Anyone can work it out; a board keeps its own, secret one.
std::uint32_t publicDayCode(std::string_view date);
// The date of a moment in UTC, as "YYYY-MM-DD".
std::string utcDate(std::chrono::system_clock::time_point moment);

} // namespace hb
