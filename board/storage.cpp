#include "board/storage.hpp"

#include "board/postgres_storage.hpp"
#include "board/sqlite_storage.hpp"

namespace hb::board {

namespace {
// A location as a message may show it: what stands before an '@' after the
// scheme is a user and perhaps a password, and is left out.
std::string shownLocation(const std::string &location) {
  const std::size_t scheme = location.find("://");
  const std::size_t at = location.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme)
    return location;
  return location.substr(0, scheme + 3) + "...@" + location.substr(at + 1);
}
} // namespace

std::unique_ptr<Storage> openStorage(const std::string &location) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (location.starts_with(kSqlite))
    return openSqliteStorage(location.substr(kSqlite.size()));
  if (location.starts_with("postgresql://") ||
      location.starts_with("postgres://"))
    return openPostgresStorage(location);
  throw std::runtime_error("not a database the board knows: '" +
                           shownLocation(location) +
                           "' (sqlite:PATH or postgresql://...)");
}

} // namespace hb::board
