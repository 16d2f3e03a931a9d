/*
 * Starts SDL's video on a display the environment names, and tells whether OpenGL is worth trying
 * on this machine. The VideoSubsystem constructor sets its hints before starting SDL, then tries
 * the named displays in turn and throws a WindowError listing them when none answers. The two
 * renderer questions come at different times: graphicsDeviceMayExist needs no renderer, while
 * drawsOnTheCpu examines one that has been created.
 */
#include "platform/window/window_video.hpp"

#include "platform/window/window_session.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hb::platform {

bool displayAvailable() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && value[0] != '\0')
      return true;
  }
  return false;
}

namespace {

// A variable set to nothing counts as not set, so callers have only null to check.
const char *environment(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The display servers the environment names, as SDL's video drivers, in
// the order SDL itself tries them; no driver for a Wayland display named
// relative to a runtime folder that is not set, which cannot be reached.
std::vector<std::pair<const char *, std::string>> namedDisplays() {
  std::vector<std::pair<const char *, std::string>> named;
  if (const char *x = environment("DISPLAY"))
    named.emplace_back("x11", std::string("DISPLAY=") + x);
  if (const char *wayland = environment("WAYLAND_DISPLAY")) {
    // A name such as "wayland-0" is looked up in XDG_RUNTIME_DIR, while an absolute path needs no
    // such folder. The null driver marks an entry that is only reported in the error and not
    // tried.
    if (wayland[0] == '/' || environment("XDG_RUNTIME_DIR") != nullptr)
      named.emplace_back("wayland", std::string("WAYLAND_DISPLAY=") + wayland);
    else
      named.emplace_back(nullptr, std::string("WAYLAND_DISPLAY=") + wayland +
                                      " (XDG_RUNTIME_DIR is not set)");
  }
  return named;
}

} // namespace

VideoSubsystem::VideoSubsystem() {
  // Without this hint SDL would install its own SIGINT and SIGTERM handlers when it starts and
  // turn those signals into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  // Keep the desktop as it was when the window loses focus in full screen.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "HULL BREAKER");
  // A driver asked for by name is taken as it is, even one that draws into memory, and its failure
  // is final: no other display is tried.
  if (environment("SDL_VIDEODRIVER") != nullptr) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
    return;
  }
#if !defined(__unix__) || defined(__APPLE__)
  // A system with a display of its own: SDL's first driver shows it.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  if (const std::string_view driver = SDL_GetCurrentVideoDriver();
      driver == "offscreen" || driver == "dummy") {
    // The destructor does not run when a constructor throws, so the subsystem just started must be
    // shut down here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowError("cannot open a window: no display answers");
  }
  return;
#endif
  std::string tried;
  for (const auto &[driver, name] : namedDisplays()) {
    // The hint narrows SDL to this one driver, so a failure cannot slide to a driver that shows
    // nothing. It stays set for the display that answers.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (driver != nullptr && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
      return;
    // The names gather for the error message, as in "DISPLAY=:0 or WAYLAND_DISPLAY=wayland-0".
    tried += (tried.empty() ? "" : " or ") + name;
  }
  // Takes back the last driver tried, so that a later start of SDL's video is not bound to it.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
  if (tried.empty())
    throw WindowError("cannot open a window: no display is named (DISPLAY "
                      "and WAYLAND_DISPLAY are not set)");
  throw WindowError("cannot open a window: no display answers at " + tried);
}

VideoSubsystem::~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

bool graphicsDeviceMayExist() {
  if (const char *wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
      wanted != nullptr && wanted[0] != '\0')
    return std::string_view(wanted) != "software";
#ifdef __linux__
  // With an error_code, exists does not throw; a path that cannot be examined counts as absent.
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) ||
         std::filesystem::exists("/dev/nvidiactl", error);
#else
  return true;
#endif
}

// glGetString answers for the OpenGL context current on the calling thread, so the renderer's
// context must be current here. Whatever cannot be found out gives false, which leaves the
// renderer in use.
bool drawsOnTheCpu(SDL_Renderer *renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 ||
      std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char *(*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto getString =
      reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr)
    return false;
  const auto *name = reinterpret_cast<const char *>(getString(kGlRenderer));
  if (name == nullptr)
    return false;
  const std::string_view text(name);
  for (const std::string_view cpu : {"llvmpipe", "softpipe", "Software"})
    if (text.find(cpu) != std::string_view::npos)
      return true;
  return false;
}

} // namespace hb::platform
