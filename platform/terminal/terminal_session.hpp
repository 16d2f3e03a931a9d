// The user's real terminal for the length of a run: ncursesw in the
// alternate screen, raw keys, the screen drawn from code page 437 cells.
#pragma once

#include "platform/platform.hpp"

#include <memory>
#include <stdexcept>

namespace hb::platform {

struct TerminalOptions {
  bool mono = false; // the monochrome rendering
};

// The terminal cannot be used at all (no terminal, no terminfo entry).
struct TerminalError : PlatformError {
  using PlatformError::PlatformError;
};

// True when standard input and standard output are both terminals.
bool isTerminal();

class TerminalSession final : public PlatformSession {
public:
  explicit TerminalSession(TerminalOptions options);
  ~TerminalSession() override;
  TerminalSession(const TerminalSession &) = delete;
  TerminalSession &operator=(const TerminalSession &) = delete;

  Host &host() override;
  Display &display() override;
  // Give the terminal back as it was, and print what was held back from
  // stderr while the screen was up. Safe to call more than once.
  void restore() override;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace hb::platform
