#include "console/platform/terminal/terminal.hpp"

#include <unistd.h>

namespace hb::platform {

struct TerminalSession::Impl {};

bool isTerminal() { return isatty(0) && isatty(1); }

TerminalSession::TerminalSession(TerminalOptions) {
  throw TerminalError("the terminal backend is not built yet");
}
TerminalSession::~TerminalSession() = default;
Host &TerminalSession::host() { throw TerminalError("no terminal"); }
Display &TerminalSession::display() { throw TerminalError("no terminal"); }
void TerminalSession::restore() {}

} // namespace hb::platform
