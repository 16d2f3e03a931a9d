// A run of the game on the platform the options chose: recorded, replayed
// or only played.
#pragma once

#include "app/options.hpp"

namespace hb {

// The program's exit status for the run.
int runGame(const Options &options);

} // namespace hb
