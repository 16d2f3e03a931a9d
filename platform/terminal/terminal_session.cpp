// The whole terminal platform: the terminal taken, its keys and its
// drawing, over one frame pacer.
#include "platform/terminal/terminal_session.hpp"
#include "platform/terminal/taken_terminal.hpp"
#include "platform/terminal/terminal_display.hpp"
#include "platform/terminal/terminal_host.hpp"

#include <memory>
#include <unistd.h>

namespace hb::platform {

bool isTerminal() { return isatty(kTtyIn) && isatty(kTtyOut); }

// The pacer first, then the terminal taken: the host and the display use
// it.
struct TerminalSession::Impl {
  explicit Impl(TerminalOptions options)
      : terminal(pacer), host(pacer, terminal),
        display(pacer, terminal, options.mono) {}
  pc::FramePacer pacer;
  TakenTerminal terminal;
  TtyHost host;
  CursesDisplay display;
};

TerminalSession::TerminalSession(TerminalOptions options)
    : impl_(std::make_unique<Impl>(options)) {}
TerminalSession::~TerminalSession() = default;
Host &TerminalSession::host() { return impl_->host; }
Display &TerminalSession::display() { return impl_->display; }
void TerminalSession::restore() {
  impl_->display.letGo();
  impl_->terminal.restore();
}

} // namespace hb::platform
