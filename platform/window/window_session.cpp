#include "platform/window/window_session.hpp"

#include "pc/keyboard/pc_keys.hpp"
#include "pc/text_mode/screen_layout.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/window/window_display.hpp"
#include "platform/window/window_host.hpp"
#include "platform/window/window_input.hpp"
#include "platform/window/window_renderer_drawing.hpp"
#include "platform/window/window_surface_drawing.hpp"
#include "platform/window/window_video.hpp"
#include "platform/window/window_x11.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hb::platform {

namespace {

// A slow renderer may not keep up with this many frames a second; the
// console then presents no more often than it can.
constexpr int kDefaultRefreshHz = 60;
// The largest window SDL's own drawing keeps a picture of (4K, with room
// for 4:3).
constexpr int kCpuWindowWidth = 4096;
constexpr int kCpuWindowHeight = 3072;

struct WindowDeleter {
  void operator()(SDL_Window *window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, WindowDeleter>;

WindowHandle openWindow(const WindowOptions &options) {
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const pc::WindowSize size =
      pc::defaultWindowSize(usable.w, usable.h, options.squarePixels);
  WindowHandle window(SDL_CreateWindow(
      "HULL BREAKER", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
      size.width, size.height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (!window)
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window.get(), pc::kScreenWidth / 4,
                           pc::kScreenHeight / 4);
  return window;
}

// A graphics device's renderer, unless there is none or it is OpenGL drawn
// by the CPU: then the CPU draws straight into the window's own pixels, not
// through a GL texture that the CPU would draw as well, or through SDL's
// software renderer for a window of a depth other than 4 bytes a pixel.
struct ChosenDrawing {
  std::unique_ptr<WindowDrawing> drawing;
  // Drawn by the CPU, without a graphics device.
  bool byTheCpu = false;
  // Drawn into the window's own pixels, without a renderer.
  bool onSurface = false;
};

ChosenDrawing chooseDrawing(SDL_Window *window, bool squarePixels) {
  Renderer renderer;
  if (graphicsDeviceMayExist())
    renderer.reset(SDL_CreateRenderer(
        window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (renderer && drawsOnTheCpu(renderer.get()))
    renderer.reset();
  const bool byTheCpu = !renderer;
  if (byTheCpu) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetWindowMaximumSize(window, kCpuWindowWidth, kCpuWindowHeight);
    if (SDL_Surface *surface = SDL_GetWindowSurface(window);
        surface != nullptr && surface->format->BytesPerPixel == 4)
      return {std::make_unique<WindowSurfaceDrawing>(window, *surface->format,
                                                     squarePixels),
              true, true};
    renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  }
  if (!renderer)
    throw WindowError(std::string("cannot draw in a window: ") +
                      SDL_GetError());
  return {std::make_unique<WindowRendererDrawing>(std::move(renderer),
                                                  squarePixels),
          byTheCpu, false};
}

Duration refreshInterval(SDL_Window *window) {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) ==
          0 &&
      mode.refresh_rate > 0)
    return std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  return std::chrono::nanoseconds(1'000'000'000 / kDefaultRefreshHz);
}

} // namespace

// The session: the window, its drawing path, the host and the display;
// what the events ask of the window itself is done here.
struct WindowSession::Impl {
  explicit Impl(const WindowOptions &options);

  void setIcon();
  void handle(const WindowRequests &requests);
  void keepWithinLimit();

  WindowOptions options;
  // Declared in the order they are made, so that they go in the reverse.
  VideoSubsystem video;
  WindowHost host{[this] { return PadContext{display.yesOrNoAsked()}; },
                  [this](const WindowRequests &r) { handle(r); }};
  WindowHandle windowHandle;
  SDL_Window *window;
  ChosenDrawing chosen;
  WindowDrawing &drawing;
  WindowDisplay display;
};

WindowSession::Impl::Impl(const WindowOptions &opts)
    : options(opts), windowHandle(openWindow(options)),
      window(windowHandle.get()),
      chosen(chooseDrawing(window, options.squarePixels)),
      drawing(*chosen.drawing),
      display(host, window, drawing, refreshInterval(window)) {
  host.watchConnection(x11Connection(window));
  setIcon();
  // The first picture: the console's screen as it opens, all blank.
  SDL_ShowWindow(window);
}

// The icon: the glyphs drawn by the PC font, as the renderer draws them on
// the screen, twice their size, centred in a square.
void WindowSession::Impl::setIcon() {
  if (options.iconGlyphs.empty())
    return;
  constexpr int kIconSide = 96;
  std::vector<std::uint32_t> pixels = pc::renderIcon(
      options.iconGlyphs, options.iconAttribute, kIconSide, pc::argbPalette());
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), kIconSide, kIconSide, 32, kIconSide * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr)
    return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// The pads plugged in or out are the host's.
void WindowSession::Impl::handle(const WindowRequests &requests) {
  if (requests.toggleFullScreen) {
    const bool on =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  if (requests.resetTextures)
    drawing.resetTextures();
  if (requests.redraw || requests.toggleFullScreen)
    drawing.redrawWhole();
  if (requests.redraw)
    keepWithinLimit();
  if ((requests.redraw || requests.toggleFullScreen ||
       requests.resetTextures) &&
      display.presented())
    display.refresh();
}

// Drawn by the CPU, the window's whole picture is a buffer in memory: a
// window made larger than a 4K screen is brought back to that size (full
// screen it is the screen's size, which is there anyway).
void WindowSession::Impl::keepWithinLimit() {
  if (!chosen.byTheCpu ||
      (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0)
    return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (width > kCpuWindowWidth || height > kCpuWindowHeight)
    SDL_SetWindowSize(window, std::min(width, kCpuWindowWidth),
                      std::min(height, kCpuWindowHeight));
}

WindowSession::WindowSession(const WindowOptions &options)
    : impl_(std::make_unique<Impl>(options)) {}

WindowSession::~WindowSession() = default;

Host &WindowSession::host() { return impl_->host; }
Display &WindowSession::display() { return impl_->display; }

WindowSession::Picture WindowSession::readBack() {
  if (impl_->chosen.onSurface) {
    // What the window shows, as it is now.
    SDL_PumpEvents();
    if (!impl_->display.presented())
      impl_->drawing.redrawWhole();
    impl_->display.refresh();
  }
  return impl_->drawing.readBack();
}

void WindowSession::resize(int width, int height) {
  SDL_SetWindowSize(impl_->window, width, height);
}

void WindowSession::setFullScreen(bool on) {
  if (on != fullScreen()) {
    WindowRequests requests;
    requests.toggleFullScreen = true;
    impl_->handle(requests);
  }
}

bool WindowSession::fullScreen() const {
  return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
         SDL_WINDOW_FULLSCREEN_DESKTOP;
}

} // namespace hb::platform
