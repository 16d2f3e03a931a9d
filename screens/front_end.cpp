#include "screens/front_end.hpp"

namespace hb {

// The title and instructions are not built yet.
void runFrontEnd(Program &) {}

} // namespace hb
