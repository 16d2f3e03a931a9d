// One game: the play field, the destroyer and its passes.
#pragma once

#include "app/program.hpp"

namespace hb {

void setUpGame(Program &p);
void runPasses(Program &p);

} // namespace hb
