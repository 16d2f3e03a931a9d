#include "app/platforms.hpp"

#include "app/icon.hpp"
#include "console/platform/terminal/terminal.hpp"
#include "console/platform/window/window.hpp"

#include <iterator>

namespace hb {
namespace {

std::unique_ptr<platform::PlatformSession> openTerminal(const Options &o) {
  return std::make_unique<platform::TerminalSession>(
      platform::TerminalOptions{o.mono});
}

std::unique_ptr<platform::PlatformSession> openWindow(const Options &o) {
  return std::make_unique<platform::WindowSession>(
      platform::WindowOptions{o.squarePixels, iconGlyphs(), kIconAttribute});
}

// In the order the automatic choice tries them: the terminal when standard
// input and output are one, else the window when a display is there. The
// window says for itself why it cannot open; the terminal cannot.
constexpr PlatformEntry kPlatforms[] = {
    {Options::Output::terminal, platform::isTerminal, true, openTerminal},
    {Options::Output::window, platform::displayAvailable, false, openWindow},
};

} // namespace

const PlatformEntry *choosePlatform(const Options &options) {
  for (const PlatformEntry &entry : kPlatforms) {
    const bool chosen = options.output == Options::Output::automatic
                            ? entry.available()
                            : options.output == entry.output;
    if (!chosen)
      continue;
    if (options.output != Options::Output::automatic &&
        entry.refusedUnavailable && !entry.available())
      return nullptr;
    return &entry;
  }
  return nullptr;
}

} // namespace hb
