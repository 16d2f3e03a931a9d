#include "board/storage.hpp"

#include "board/postgres_storage.hpp"
#include "board/sqlite_storage.hpp"

namespace hb::board {

std::unique_ptr<Storage> openStorage(const std::string &location) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (location.starts_with(kSqlite))
    return openSqliteStorage(location.substr(kSqlite.size()));
  if (location.starts_with("postgresql://") ||
      location.starts_with("postgres://"))
    return openPostgresStorage(location);
  throw std::runtime_error("not a database the board knows: '" + location +
                           "' (sqlite:PATH or postgresql://...)");
}

} // namespace hb::board
