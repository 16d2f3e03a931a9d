#include "game/play_field.hpp"

namespace hb {

// The play field is not built yet: a game ends at once.
void setUpGame(Program &) {}
void runPasses(Program &) {}

} // namespace hb
