/*
 * Derives a day's challenge code from the secret and the date, and finds the day back from a code.
 * No code is stored: the check works out the codes of today and yesterday again and compares them.
 * Every code therefore hangs on the secret staying the same, which is why stateSecret keeps it in
 * a file and refuses to replace one that exists.
 */
#include "board/day_code.hpp"

#include "board/crypto.hpp"
#include "replay/challenge_code.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::board {

std::uint32_t dayCode(std::string_view secret, std::string_view date) {
  const std::string mac = hmacSha256(secret, date);
  const auto byte = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(mac[i]));
  };
  // The first byte is the highest: 0x12, 0x34, 0x56 give 0x123456, so a code is at most 0xFFFFFF.
  // The cast through unsigned char keeps a byte of 0x80 or more from spreading its sign over the
  // others.
  return byte(0) << 16 | byte(1) << 8 | byte(2);
}

namespace {

std::optional<std::chrono::year_month_day> parseDate(std::string_view text) {
  // The length and the dashes are settled first, so the loop meets exactly eight other characters,
  // and part never goes past 2.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  int parts[3] = {0, 0, 0};
  int part = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    parts[part] = parts[part] * 10 + (text[i] - '0');
  }
  const std::chrono::year_month_day day{
      std::chrono::year(parts[0]),
      std::chrono::month(static_cast<unsigned>(parts[1])),
      std::chrono::day(static_cast<unsigned>(parts[2]))};
  // Digits alone do not make a date: 2023-02-29 gets this far and is refused here.
  if (!day.ok())
    return std::nullopt;
  return day;
}

} // namespace

bool isDate(std::string_view text) { return parseDate(text).has_value(); }

std::string dayBefore(std::string_view date) {
  const auto day = parseDate(date);
  if (!day)
    throw std::invalid_argument("not a date: " + std::string(date));
  // Counted in days, so months and years roll over: 2024-03-01 gives 2024-02-29.
  return utcDate(std::chrono::sys_days(*day) - std::chrono::days(1));
}

std::optional<std::string>
dayOfChallenge(std::string_view secret, std::uint32_t challenge,
               std::chrono::system_clock::time_point now) {
  const std::string today = utcDate(now);
  if (dayCode(secret, today) == challenge)
    return today;
  // Taken from today's text rather than from the clock again, so midnight cannot fall between the
  // two.
  const std::string yesterday = dayBefore(today);
  if (dayCode(secret, yesterday) == challenge)
    return yesterday;
  return std::nullopt;
}

std::string stateSecret(const std::filesystem::path &folder) {
  const std::filesystem::path path = folder / "day-secret";
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::string secret((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
    if (secret.size() >= 16)
      return secret;
    // A short secret is an error and is not replaced, since a new one would change the codes of
    // days already under way.
    throw std::runtime_error("the day's secret in " + path.string() +
                             " is too short");
  }
  std::filesystem::create_directories(folder);
  const std::string secret = hexOf(randomBytes(32));
  // Made with its mode from the start, and only if no other process made
  // it first; then that one's is the board's.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      return stateSecret(folder);
    throw std::runtime_error("cannot keep the day's secret in " +
                             path.string() + ": " + std::strerror(errno));
  }
  // A partial write counts as a failure, and the secret must have reached the disk before any code
  // is made from it.
  const bool written = ::write(fd, secret.data(), secret.size()) ==
                           static_cast<ssize_t>(secret.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written)
    throw std::runtime_error("cannot write the day's secret in " +
                             path.string());
  return secret;
}

} // namespace hb::board
