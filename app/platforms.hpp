// The platforms this program can show the game on, and which one a run
// uses. A new platform is one line in the table in platforms.cpp (and its
// library linked in app/CMakeLists.txt).
#pragma once

#include "app/options.hpp"
#include "platform/platform.hpp"

#include <memory>
#include <string>

namespace hb {

struct PlatformEntry {
  Options::Output output;
  // Whether the platform can be opened here: the automatic choice takes the
  // first entry that can.
  bool (*available)();
  // Whether a platform named on the command line is refused when it is not
  // available, before anything is opened; otherwise opening it says why.
  bool refusedUnavailable;
  // Opens the platform, or throws PlatformError saying why it cannot.
  std::unique_ptr<platform::PlatformSession> (*open)(const Options &);
};

// The platform the options chose, or none when none can be used here.
const PlatformEntry *choosePlatform(const Options &options);
// Why there is none, in one line.
std::string noPlatformReason(const Options &options);

} // namespace hb
