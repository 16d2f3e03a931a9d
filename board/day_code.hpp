// The board's code for each day: HMAC-SHA256 of the date under the board's
// secret, its first 24 bits. Unknown to anyone before the day begins, so no
// one can practise a day's game ahead of it; the same on every process of
// one board that shares the secret.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hb::board {

std::uint32_t dayCode(std::string_view secret, std::string_view date);

// Whether the text is a real date, "YYYY-MM-DD".
bool isDate(std::string_view text);
// The day before, "YYYY-MM-DD".
std::string dayBefore(std::string_view date);

// The day (today's or yesterday's, in UTC: a game begun before midnight)
// whose code the challenge is, if either's.
std::optional<std::string>
dayOfChallenge(std::string_view secret, std::uint32_t challenge,
               std::chrono::system_clock::time_point now);

// The secret kept in the state folder, made at random on first use, the
// file readable by its owner alone.
std::string stateSecret(const std::filesystem::path &folder);

} // namespace hb::board
