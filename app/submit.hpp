// --submit: a replay sent to a score board, and its answer in one line.
#pragma once

#include "app/options.hpp"

namespace hb {

// Status 0 when the board ranked it; 1 when it refused it or did not
// answer; 2 when the command line names no board or no replay to send.
int submitReplay(const Options &options);

// --daily's code: the board's own when a board is named (none, with the
// reason, when it does not answer), else the day's public code.
std::optional<std::uint32_t> dailyCode(const Options &options,
                                       std::string &error);

} // namespace hb
