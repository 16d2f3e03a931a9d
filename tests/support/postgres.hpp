// The tests' PostgreSQL: the server the test command starts for the whole
// suite (HB_TEST_POSTGRES, its maintenance database's URI), on which each
// test makes a database of its own; and a server of a test's own, for the
// tests that stop it (tests/support/postgres_server.sh).
#pragma once

#include "tests/support/shell_helpers.hpp"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace hb::testing {

// One statement on the server, outside any test's storage: creating and
// dropping the tests' databases.
inline void postgresCommand(const std::string &uri, const std::string &sql) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> pg(PQconnectdb(uri.c_str()),
                                                  &PQfinish);
  if (PQstatus(pg.get()) != CONNECTION_OK)
    throw std::runtime_error("PostgreSQL: " +
                             std::string(PQerrorMessage(pg.get())));
  std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexecParams(pg.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                   0),
      &PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
      PQresultStatus(result.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error(sql + ": " + PQerrorMessage(pg.get()));
}

// "postgresql:///postgres?host=…" with another database.
inline std::string postgresUriFor(const std::string &maintenanceUri,
                                  const std::string &database) {
  const std::string prefix = "postgresql:///postgres";
  if (maintenanceUri.rfind(prefix, 0) != 0)
    throw std::runtime_error("not a tests' server URI: " + maintenanceUri);
  return "postgresql:///" + database + maintenanceUri.substr(prefix.size());
}

// An empty database on the suite's server, dropped when this goes.
class PostgresDatabase {
public:
  PostgresDatabase() {
    const char *server = std::getenv("HB_TEST_POSTGRES");
    if (server == nullptr || *server == '\0')
      throw std::runtime_error(
          "HB_TEST_POSTGRES is not set: run the board's tests through ctest, "
          "which starts the tests' PostgreSQL");
    maintenance_ = server;
    static std::atomic<int> made{0};
    name_ =
        "hb_test_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    postgresCommand(maintenance_, "CREATE DATABASE " + name_);
    uri_ = postgresUriFor(maintenance_, name_);
  }
  ~PostgresDatabase() {
    try {
      postgresCommand(maintenance_,
                      "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception &problem) {
      ADD_FAILURE() << problem.what();
    }
  }
  PostgresDatabase(const PostgresDatabase &) = delete;
  PostgresDatabase &operator=(const PostgresDatabase &) = delete;

  const std::string &uri() const { return uri_; }

private:
  std::string maintenance_, name_, uri_;
};

// A server of the test's own, which it may stop and start again; its
// cluster removed when this goes.
class PostgresServer {
public:
  PostgresServer() : dir_("pg"), link_(dir_.path + "/server") {
    std::string out = hb::testing::run(command("start"));
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    if (out.rfind("postgresql://", 0) != 0)
      throw std::runtime_error("the tests' PostgreSQL did not start");
    postgresCommand(out, "CREATE DATABASE board");
    uri_ = postgresUriFor(out, "board");
  }
  ~PostgresServer() { std::system(command("clean").c_str()); }
  PostgresServer(const PostgresServer &) = delete;
  PostgresServer &operator=(const PostgresServer &) = delete;

  const std::string &uri() const { return uri_; }
  bool stop() { return std::system(command("stop").c_str()) == 0; }
  bool resume() { return std::system(command("resume").c_str()) == 0; }

private:
  std::string command(const std::string &what) const {
    return quote(HB_POSTGRES_SERVER) + " " + what + " " + quote(link_);
  }
  TempDir dir_;
  std::string link_;
  std::string uri_;
};

} // namespace hb::testing
