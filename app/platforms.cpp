#include "app/platforms.hpp"

// What the build has: a platform's library says HB_WITH_<PLATFORM> is 1;
// one the build may leave out is 0 without it.
#ifndef HB_WITH_TERMINAL
#define HB_WITH_TERMINAL 0
#endif
#ifndef HB_WITH_WINDOW
#define HB_WITH_WINDOW 0
#endif

#if HB_WITH_TERMINAL
#include "platform/terminal/terminal_session.hpp"
#endif
#if HB_WITH_WINDOW
#include "app/icon.hpp"
#include "platform/window/window_session.hpp"
#endif

#include <iterator>

namespace hb {
namespace {

#if HB_WITH_TERMINAL
std::unique_ptr<platform::PlatformSession> openTerminal(const Options &o) {
  return std::make_unique<platform::TerminalSession>(
      platform::TerminalOptions{o.mono});
}
#endif

#if HB_WITH_WINDOW
std::unique_ptr<platform::PlatformSession> openWindow(const Options &o) {
  return std::make_unique<platform::WindowSession>(
      platform::WindowOptions{o.squarePixels, iconGlyphs(), kIconAttribute});
}
#endif

// In the order the automatic choice tries them: the terminal when standard
// input and output are one, else the window when a display is there. The
// window says for itself why it cannot open; the terminal cannot. A
// platform the build left out has no line.
constexpr PlatformEntry kPlatforms[] = {
#if HB_WITH_TERMINAL
    {Options::Output::terminal, platform::isTerminal, true, openTerminal},
#endif
#if HB_WITH_WINDOW
    {Options::Output::window, platform::displayAvailable, false, openWindow},
#endif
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

std::string noPlatformReason(const Options &options) {
  if (options.output == Options::Output::terminal && !HB_WITH_TERMINAL)
    return "this build has no terminal platform";
  if (options.output == Options::Output::window && !HB_WITH_WINDOW)
    return "this build has no window platform";
#if HB_WITH_TERMINAL && HB_WITH_WINDOW
  return "standard input and output must be a terminal (or use --window on "
         "a desktop)";
#elif HB_WITH_TERMINAL
  return "standard input and output must be a terminal";
#else
  return "there is no desktop to open the window on";
#endif
}

} // namespace hb
