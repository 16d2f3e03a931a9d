// The board's HTTP server (libmicrohttpd: its thread pool, its connection
// limits and time-outs): the JSON API, the HTML pages and, with --site, the
// game's web page. Submissions are verified in the request that brings
// them, at most a set number at once; every other thing the server knows
// is in the storage, so several processes can serve one board.
#pragma once

#include "board/board_options.hpp"
#include "board/storage.hpp"
#include "board/verify.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace hb::board {

class BoardServer {
public:
  BoardServer(const BoardSettings &settings, Storage &storage,
              std::string secret);
  ~BoardServer();
  BoardServer(const BoardServer &) = delete;
  BoardServer &operator=(const BoardServer &) = delete;

  // Listens; the port it listens on (the system's choice for port 0).
  // Throws std::runtime_error when it cannot.
  std::uint16_t start();
  void stop();

  struct State;

private:
  std::unique_ptr<State> state_;
};

// Re-checks every stored submission with this build's rules, marking
// those that no longer check. Counts: checked, marked.
struct RecheckCounts {
  long checked = 0;
  long failed = 0;
};
RecheckCounts recheckAll(Storage &storage, const BoardRules &rules);

// The board's rules from its settings and secret: this clock's day codes.
BoardRules boardRules(const BoardSettings &settings, const std::string &secret);

} // namespace hb::board
