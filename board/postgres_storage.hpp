// The board's storage on PostgreSQL (libpq): several board processes may
// share one database, each holding a few connections of its own.
#pragma once

#include "board/storage.hpp"

#include <memory>
#include <string>

namespace hb::board {

// `uri`: "postgresql://…" or "postgres://…", as libpq takes it. Connects
// and brings the schema up to date (std::runtime_error when the database
// cannot be reached or its schema is newer than this build's). Safe to use
// from several threads at once.
std::unique_ptr<Storage> openPostgresStorage(const std::string &uri);

} // namespace hb::board
