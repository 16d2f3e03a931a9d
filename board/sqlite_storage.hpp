// The board's storage on SQLite: one file, in WAL mode with synchronous=FULL
// (a write answered is on the disk), STRICT tables, the schema brought up by
// numbered migrations, prepared statements only, each operation one
// transaction, writes begun IMMEDIATE and a busy timeout for the others.
#pragma once

#include "board/storage.hpp"

#include <memory>
#include <string>

namespace hb::board {

// Opens (creating) the database at the path and migrates it; a path that
// cannot be opened, or a schema newer than this build's, is a
// std::runtime_error.
std::unique_ptr<Storage> openSqliteStorage(const std::string &path);

} // namespace hb::board
