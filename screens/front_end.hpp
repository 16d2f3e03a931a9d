// The front end: the title screen and the instructions question and pages.
#pragma once

#include "game/program.hpp"

namespace hb {

void runFrontEnd(Program &p);

} // namespace hb
