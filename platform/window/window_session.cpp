#include "platform/window/window.hpp"

#include "pc/text_mode/screen_layout.hpp"
#include "pc/text_mode/sharp_scaler.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "pc/timer/local_time.hpp"
#include "platform/window/window_input.hpp"
#include "platform/window/window_signals.hpp"
#include "platform/window/window_x11.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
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

using Clock = std::chrono::steady_clock;

// A slow renderer may not keep up with this many frames a second; the
// console then presents no more often than it can.
constexpr int kDefaultRefreshHz = 60;
// How many events one poll takes from SDL's queue at most, so that a flood
// does not hold the program.
constexpr int kEventBatch = 64;
// How often the pads are read while any is plugged in: a press reaches the
// game well within a step.
constexpr int kPadPollMs = 8;
// The largest window SDL's own drawing keeps a picture of (4K, with room
// for 4:3).
constexpr int kCpuWindowWidth = 4096;
constexpr int kCpuWindowHeight = 3072;
// The largest whole multiple the picture is first enlarged by: beyond it
// the smooth stretch blends less than a quarter of a pixel at each edge,
// and the buffer grows with the window.
constexpr int kMaxPrescale = 4;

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
    if (wayland[0] == '/' || environment("XDG_RUNTIME_DIR") != nullptr)
      named.emplace_back("wayland", std::string("WAYLAND_DISPLAY=") + wayland);
    else
      named.emplace_back(nullptr, std::string("WAYLAND_DISPLAY=") + wayland +
                                      " (XDG_RUNTIME_DIR is not set)");
  }
  return named;
}

// SDL's video for the length of a session. Only a driver that shows the
// window on a display is taken, unless SDL_VIDEODRIVER names one: left to
// itself SDL falls back to drivers that draw into memory when no display
// answers, and the game would run unseen until killed.
struct VideoSubsystem {
  VideoSubsystem() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    // Keep the desktop as it was when the window loses focus in full screen.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "HULL BREAKER");
    if (environment("SDL_VIDEODRIVER") != nullptr) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowError(std::string("cannot open a window: ") +
                          SDL_GetError());
      return;
    }
#if !defined(__unix__) || defined(__APPLE__)
    // A system with a display of its own: SDL's first driver shows it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
    if (const std::string_view driver = SDL_GetCurrentVideoDriver();
        driver == "offscreen" || driver == "dummy") {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw WindowError("cannot open a window: no display answers");
    }
    return;
#endif
    std::string tried;
    for (const auto &[driver, name] : namedDisplays()) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      if (driver != nullptr && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return;
      tried += (tried.empty() ? "" : " or ") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    if (tried.empty())
      throw WindowError("cannot open a window: no display is named (DISPLAY "
                        "and WAYLAND_DISPLAY are not set)");
    throw WindowError("cannot open a window: no display answers at " + tried);
  }
  ~VideoSubsystem() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  VideoSubsystem(const VideoSubsystem &) = delete;
  VideoSubsystem &operator=(const VideoSubsystem &) = delete;
};

// SDL's game controllers, with the mapping database it ships, for the
// length of a session; without them the keyboard still plays.
struct ControllerSubsystem {
  ControllerSubsystem()
      : ready(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}
  ~ControllerSubsystem() {
    if (ready)
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  ControllerSubsystem(const ControllerSubsystem &) = delete;
  ControllerSubsystem &operator=(const ControllerSubsystem &) = delete;
  bool ready;
};

struct ControllerDeleter {
  void operator()(SDL_GameController *pad) const {
    SDL_GameControllerClose(pad);
  }
};
using Controller = std::unique_ptr<SDL_GameController, ControllerDeleter>;

struct WindowDeleter {
  void operator()(SDL_Window *window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer *renderer) const {
    SDL_DestroyRenderer(renderer);
  }
};

// False when SDL's software renderer is asked for by name, or when the
// machine has no graphics device at all (no direct rendering device, no
// NVIDIA control device) and no renderer is asked for by name:
// then OpenGL could only be drawn by the CPU, and merely trying it costs
// tens of megabytes and a thread for every core.
bool graphicsDeviceMayExist() {
  if (const char *wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
      wanted != nullptr && wanted[0] != '\0')
    return std::string_view(wanted) != "software";
#ifdef __linux__
  std::error_code error;
  return std::filesystem::exists("/dev/dri", error) ||
         std::filesystem::exists("/dev/nvidiactl", error);
#else
  return true;
#endif
}

// True when the renderer is OpenGL drawn by the CPU (Mesa's llvmpipe or
// softpipe, as on a virtual X server): SDL's software renderer does the same
// work for a fraction of the CPU and memory, without the rasterizer's
// threads.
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

// The sixteen colours as pixels of a surface's format.
pc::PixelPalette paletteIn(const SDL_PixelFormat &format) {
  pc::PixelPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = SDL_MapRGB(&format, pc::kPcPalette[i].red,
                            pc::kPcPalette[i].green, pc::kPcPalette[i].blue);
  return palette;
}

struct SdlTexture {
  SDL_Texture *texture = nullptr;
  int width = 0, height = 0;
  ~SdlTexture() { reset(); }
  void reset() {
    if (texture != nullptr)
      SDL_DestroyTexture(texture);
    texture = nullptr;
    width = height = 0;
  }
};

} // namespace

struct WindowSession::Impl {
  class WindowHost final : public Host {
  public:
    explicit WindowHost(Impl &impl) : impl_(impl) {}
    Time now() override { return Clock::now() - impl_.start; }
    WallTime wallClock() override;
    void pollInput(std::vector<InputEvent> &events) override;
    void waitForInput(Time deadline) override;

  private:
    Impl &impl_;
  };

  class WindowDisplay final : public Display {
  public:
    explicit WindowDisplay(Impl &impl) : impl_(impl) {}
    void present(const Frame &frame) override;
    Duration frameInterval() override { return impl_.frameInterval; }
    void resized() override {
      impl_.image.invalidate();
      impl_.surfaceStale = true;
    }
    void showPauseMark(bool shown) override;
    // The blinking goes on while the cells stand still.
    std::optional<Time> nextAnimation() override {
      if (!impl_.blinks || !impl_.presented || impl_.hidden())
        return std::nullopt;
      return impl_.phaseEnds;
    }
    void animate(Time now) override {
      if (impl_.blinks && pc::blinkPhaseAt(now) != impl_.phase)
        impl_.refresh();
    }
    std::string closedMessage() const override {
      return "HULL BREAKER: the window was closed";
    }

  private:
    Impl &impl_;
  };

  explicit Impl(const WindowOptions &options);
  ~Impl();
  Impl(const Impl &) = delete;
  Impl &operator=(const Impl &) = delete;

  void openWindow();
  void setIcon();
  void createScreenTexture();
  void refresh();
  void uploadRows(pc::TextScreenImage::Rows rows);
  void drawOnSurface(pc::TextScreenImage::Rows rows);
  void compose();
  void prescale(const pc::ScreenLayout &layout, pc::TextScreenImage::Rows rows);
  void show();
  void handle(const WindowRequests &requests);
  PadContext padContext(std::span<const SDL_Event> events) const;
  bool hidden() const;
  void keepWithinLimit();

  WindowOptions options;
  Clock::time_point start = Clock::now();
  // Declared in the order they are made, so that they go in the reverse.
  VideoSubsystem video;
  ControllerSubsystem controllers;
  // The game controllers plugged in, by their joystick instance ids.
  std::map<SDL_JoystickID, Controller> pads;
  std::unique_ptr<SDL_Window, WindowDeleter> windowHandle;
  std::unique_ptr<SDL_Renderer, RendererDeleter> rendererHandle;
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  SdlTexture screenTexture; // 720 x 400, the renderer's image
  SdlTexture prescaled;     // the picture at a whole multiple
  pc::TextScreenImage image{pc::argbPalette()};
  Duration frameInterval =
      std::chrono::nanoseconds(1'000'000'000 / kDefaultRefreshHz);

  // The frame last presented, kept for redraws and the blinking.
  Cells cells{};
  Cursor cursor{};
  std::uint8_t border = 0;
  bool presented = false;
  // Whether anything of that frame blinks: decided once a frame, as every
  // wait asks.
  bool blinks = false;
  bool pauseMark = false;
  pc::BlinkPhase phase{};
  // When that phase gives way to the next.
  Time phaseEnds{};
  // Rows drawn into the screen texture but not yet into `prescaled`.
  pc::TextScreenImage::Rows pendingRows{1, kRows};

  std::vector<SDL_Event> events;
  int xConnection = -1; // see waitForInput
  bool drawnByTheCpu = false;
  // Drawn into the window's own pixels by the CPU, without a renderer: the
  // layout and scaler of the window's size, what the window last showed
  // whole, and whether it must be drawn whole again.
  bool onSurface = false;
  pc::ScreenLayout surfaceLayout;
  std::optional<pc::SharpScaler> scaler;
  struct Drawn {
    SDL_Surface *surface = nullptr;
    int width = 0, height = 0;
    std::uint8_t border = 0;
  } drawn;
  bool surfaceStale = true;
  EndingSignals endingSignals;
  WindowHost host{*this};
  WindowDisplay display{*this};
};

WindowSession::Impl::Impl(const WindowOptions &opts) : options(opts) {
  openWindow();
}

WindowSession::Impl::~Impl() = default;

void WindowSession::Impl::openWindow() {
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const pc::WindowSize size =
      pc::defaultWindowSize(usable.w, usable.h, options.squarePixels);
  windowHandle.reset(SDL_CreateWindow(
      "HULL BREAKER", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
      size.width, size.height,
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  window = windowHandle.get();
  if (window == nullptr)
    throw WindowError(std::string("cannot open a window: ") + SDL_GetError());
  if (graphicsDeviceMayExist())
    rendererHandle.reset(SDL_CreateRenderer(
        window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (rendererHandle && drawsOnTheCpu(rendererHandle.get()))
    rendererHandle.reset();
  if (!rendererHandle) {
    // Drawn by the CPU straight into the window's own pixels (shared memory
    // on X11), not through a GL texture that the CPU would draw as well:
    // only the rows that changed are scaled and shown.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    drawnByTheCpu = true;
    SDL_SetWindowMaximumSize(window, kCpuWindowWidth, kCpuWindowHeight);
    if (SDL_Surface *surface = SDL_GetWindowSurface(window);
        surface != nullptr && surface->format->BytesPerPixel == 4) {
      onSurface = true;
      image = pc::TextScreenImage(paletteIn(*surface->format));
    } else {
      // A window of another depth: SDL's software renderer converts.
      rendererHandle.reset(
          SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    }
  }
  renderer = rendererHandle.get();
  if (renderer == nullptr && !onSurface)
    throw WindowError(std::string("cannot draw in a window: ") +
                      SDL_GetError());
  SDL_SetWindowMinimumSize(window, pc::kScreenWidth / 4, pc::kScreenHeight / 4);
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) ==
          0 &&
      mode.refresh_rate > 0)
    frameInterval = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
  xConnection = x11Connection(window);
  if (!onSurface)
    createScreenTexture();
  setIcon();
  // The first picture: the console's screen as it opens, all blank.
  SDL_ShowWindow(window);
}

void WindowSession::Impl::createScreenTexture() {
  prescaled.reset();
  screenTexture.reset();
  screenTexture.texture = SDL_CreateTexture(
      renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
      pc::kScreenWidth, pc::kScreenHeight);
  if (screenTexture.texture == nullptr)
    throw WindowError(std::string("cannot draw in a window: ") +
                      SDL_GetError());
  screenTexture.width = pc::kScreenWidth;
  screenTexture.height = pc::kScreenHeight;
  image.invalidate();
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

WallTime WindowSession::Impl::WindowHost::wallClock() {
  return pc::localTimeOfDay();
}

void WindowSession::Impl::WindowHost::pollInput(
    std::vector<InputEvent> &events) {
  SDL_PumpEvents();
  impl_.events.resize(kEventBatch);
  const int n = SDL_PeepEvents(impl_.events.data(), kEventBatch, SDL_GETEVENT,
                               SDL_FIRSTEVENT, SDL_LASTEVENT);
  WindowRequests requests;
  if (n > 0) {
    const std::span taken(impl_.events.data(), static_cast<std::size_t>(n));
    translateEvents(taken, events, requests, impl_.padContext(taken));
  }
  impl_.handle(requests);
  if (const int signal = impl_.endingSignals.take(); signal != 0)
    events.push_back({InputEvent::Kind::terminate, {}, signal});
}

// Until the deadline or an event. On X11 the wait watches the connection
// to the X server itself: SDL's own wait asks to be woken by a message sent
// to the window on a second connection whenever an event is queued during
// it, even by its own thread, and a message the server takes only after
// the window has gone (the server is slow under load) is an X error that
// ends the process before its way out. A signal cuts either wait short.
void WindowSession::Impl::WindowHost::waitForInput(Time deadline) {
  const Time t = now();
  if (deadline <= t)
    return;
  // Whole milliseconds, rounded up, so that the wait never ends early.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - t);
  int timeout = static_cast<int>(std::min<long long>(ms.count(), 60'000));
  if (impl_.xConnection < 0) {
    SDL_WaitEventTimeout(nullptr, timeout);
    return;
  }
  // Whatever the X library has read already is queued by the pump.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
    return;
  // SDL reads the pads only when its events are pumped.
  if (!impl_.pads.empty())
    timeout = std::min(timeout, kPadPollMs);
  pollfd server{impl_.xConnection, POLLIN, 0};
  poll(&server, 1, timeout);
}

// What the frame last shown asks, read only when a pad's button is among
// the events: a scan of the screen that the frames themselves never need.
PadContext
WindowSession::Impl::padContext(std::span<const SDL_Event> taken) const {
  const bool padButton =
      std::any_of(taken.begin(), taken.end(), [](const SDL_Event &event) {
        return event.type == SDL_CONTROLLERBUTTONDOWN;
      });
  return {padButton && presented && pc::asksYesOrNo(cells)};
}

void WindowSession::Impl::handle(const WindowRequests &requests) {
  // A pad plugged in plays at once; one unplugged changes nothing else.
  for (const int device : requests.padsAdded)
    if (Controller pad{SDL_GameControllerOpen(device)})
      pads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.get()))] =
          std::move(pad);
  for (const SDL_JoystickID id : requests.padsRemoved)
    pads.erase(id);
  if (requests.toggleFullScreen) {
    const bool on =
        (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  if (requests.resetTextures && !onSurface)
    createScreenTexture();
  if (requests.redraw || requests.toggleFullScreen)
    surfaceStale = true;
  if (requests.redraw)
    keepWithinLimit();
  if ((requests.redraw || requests.toggleFullScreen ||
       requests.resetTextures) &&
      presented)
    refresh();
}

bool WindowSession::Impl::hidden() const {
  return (SDL_GetWindowFlags(window) &
          (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

// Drawn by the CPU, the window's whole picture is a buffer in memory: a
// window made larger than a 4K screen is brought back to that size (full
// screen it is the screen's size, which is there anyway).
void WindowSession::Impl::keepWithinLimit() {
  if (!drawnByTheCpu ||
      (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0)
    return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (width > kCpuWindowWidth || height > kCpuWindowHeight)
    SDL_SetWindowSize(window, std::min(width, kCpuWindowWidth),
                      std::min(height, kCpuWindowHeight));
}

void WindowSession::Impl::WindowDisplay::present(const Frame &frame) {
  impl_.cells = frame.cells;
  impl_.cursor = frame.cursor;
  impl_.border = frame.border & 15;
  impl_.presented = true;
  impl_.blinks = pc::screenBlinks(frame.cells, frame.cursor);
  impl_.refresh();
}

void WindowSession::Impl::WindowDisplay::showPauseMark(bool shown) {
  if (impl_.pauseMark == shown)
    return;
  impl_.pauseMark = shown;
  if (impl_.presented)
    impl_.refresh();
}

// Bring the picture up to date with the frame, the pause mark and the blink
// phase, and show it. The mark is drawn over the cells, not kept in them.
void WindowSession::Impl::refresh() {
  // Nothing is drawn while nothing shows; the window is drawn again whole
  // when it shows again.
  if (hidden())
    return;
  const Time t = host.now();
  phase = pc::blinkPhaseAt(t);
  phaseEnds = pc::nextBlinkChange(t);
  const pc::TextScreenImage::Rows rows =
      image.update(pauseMark ? pc::withPauseMark(cells) : cells, cursor, phase);
  if (onSurface) {
    drawOnSurface(rows);
    return;
  }
  uploadRows(rows);
  compose();
  show();
}

// The rows that changed, scaled into the window's own pixels and shown;
// the whole window when it is new, resized, exposed or its border changed.
void WindowSession::Impl::drawOnSurface(pc::TextScreenImage::Rows rows) {
  SDL_Surface *surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format->BytesPerPixel != 4)
    return;
  const bool whole = surfaceStale || !scaler || surface != drawn.surface ||
                     surface->w != drawn.width || surface->h != drawn.height ||
                     border != drawn.border;
  if (!whole && rows.empty())
    return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    return;
  auto *pixels = static_cast<std::uint32_t *>(surface->pixels);
  const int pitch = surface->pitch / 4;
  if (whole) {
    surfaceLayout =
        pc::layoutScreen(surface->w, surface->h, options.squarePixels);
    scaler.emplace(surfaceLayout);
    const pc::Rgb surround = pc::kPcPalette[border];
    const Uint32 colour = SDL_MapRGB(surface->format, surround.red,
                                     surround.green, surround.blue);
    const pc::PixelRect &p = surfaceLayout.screen;
    const SDL_Rect bars[] = {
        {0, 0, surface->w, p.y},
        {0, p.y + p.height, surface->w, surface->h - p.y - p.height},
        {0, p.y, p.x, p.height},
        {p.x + p.width, p.y, surface->w - p.x - p.width, p.height}};
    for (const SDL_Rect &bar : bars)
      if (bar.w > 0 && bar.h > 0)
        SDL_FillRect(surface, &bar, colour);
    scaler->draw(image.pixels(), pixels, pitch, {0, p.height});
    if (SDL_MUSTLOCK(surface))
      SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    drawn = {surface, surface->w, surface->h, border};
    surfaceStale = false;
    return;
  }
  // Each run of rows redrawn, on its own.
  std::vector<SDL_Rect> shown;
  for (int row = rows.first; row <= rows.last; ++row) {
    if (!image.redrawn(row))
      continue;
    int last = row;
    while (last < rows.last && image.redrawn(last + 1))
      ++last;
    const pc::SharpScaler::Span span = scaler->rowsFor(
        (row - 1) * pc::kCellHeight, last * pc::kCellHeight - 1);
    scaler->draw(image.pixels(), pixels, pitch, span);
    if (span.end > span.begin)
      shown.push_back({surfaceLayout.screen.x,
                       surfaceLayout.screen.y + span.begin,
                       surfaceLayout.screen.width, span.end - span.begin});
    row = last;
  }
  if (SDL_MUSTLOCK(surface))
    SDL_UnlockSurface(surface);
  if (!shown.empty())
    SDL_UpdateWindowSurfaceRects(window, shown.data(),
                                 static_cast<int>(shown.size()));
}

void WindowSession::Impl::uploadRows(pc::TextScreenImage::Rows rows) {
  if (rows.empty())
    return;
  const SDL_Rect area{0, (rows.first - 1) * pc::kCellHeight, pc::kScreenWidth,
                      (rows.last - rows.first + 1) * pc::kCellHeight};
  SDL_UpdateTexture(screenTexture.texture, &area,
                    image.pixels().data() + area.y * pc::kScreenWidth,
                    pc::kScreenWidth * 4);
  if (pendingRows.empty()) {
    pendingRows = rows;
  } else {
    pendingRows.first = std::min(pendingRows.first, rows.first);
    pendingRows.last = std::max(pendingRows.last, rows.last);
  }
}

void WindowSession::Impl::compose() {
  // The whole of the window, whatever size it has just taken.
  SDL_RenderSetViewport(renderer, nullptr);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  pc::ScreenLayout layout =
      pc::layoutScreen(width, height, options.squarePixels);
  const pc::Rgb surround = pc::kPcPalette[border];
  SDL_SetRenderDrawColor(renderer, surround.red, surround.green, surround.blue,
                         255);
  const SDL_Rect target{layout.screen.x, layout.screen.y, layout.screen.width,
                        layout.screen.height};
  // The surround only, not the whole window: the picture covers the rest
  // (clearing it first costs a software renderer a pass over every pixel).
  const SDL_Rect bars[] = {
      {0, 0, width, target.y},
      {0, target.y + target.h, width, height - target.y - target.h},
      {0, target.y, target.x, target.h},
      {target.x + target.w, target.y, width - target.x - target.w, target.h}};
  for (const SDL_Rect &bar : bars)
    if (bar.w > 0 && bar.h > 0)
      SDL_RenderFillRect(renderer, &bar);
  const bool whole =
      layout.screen.width == pc::kScreenWidth * layout.prescaleX &&
      layout.screen.height == pc::kScreenHeight * layout.prescaleY;
  if (whole || (layout.prescaleX == 1 && layout.prescaleY == 1)) {
    // One step: whole multiples by nearest neighbour, or a smooth stretch
    // from the picture itself.
    SDL_SetTextureScaleMode(screenTexture.texture,
                            whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // The rows stay pending for the texture of whole multiples, should
    // the window need it again.
    SDL_RenderCopy(renderer, screenTexture.texture, nullptr, &target);
    return;
  }
  layout.prescaleX = std::min(layout.prescaleX, kMaxPrescale);
  layout.prescaleY = std::min(layout.prescaleY, kMaxPrescale);
  prescale(layout, pendingRows);
  pendingRows = {};
  SDL_RenderCopy(renderer, prescaled.texture, nullptr, &target);
}

// The picture at whole multiples, by nearest neighbour, into a texture that
// keeps it: only the rows that changed are drawn again.
void WindowSession::Impl::prescale(const pc::ScreenLayout &layout,
                                   pc::TextScreenImage::Rows rows) {
  const int width = pc::kScreenWidth * layout.prescaleX;
  const int height = pc::kScreenHeight * layout.prescaleY;
  if (prescaled.texture == nullptr || prescaled.width != width ||
      prescaled.height != height) {
    prescaled.reset();
    prescaled.texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                          SDL_TEXTUREACCESS_TARGET, width, height);
    prescaled.width = width;
    prescaled.height = height;
    rows = {1, kRows};
    if (prescaled.texture == nullptr)
      return;
    SDL_SetTextureScaleMode(prescaled.texture, SDL_ScaleModeLinear);
  }
  if (rows.empty())
    return;
  SDL_SetTextureScaleMode(screenTexture.texture, SDL_ScaleModeNearest);
  const SDL_Rect from{0, (rows.first - 1) * pc::kCellHeight, pc::kScreenWidth,
                      (rows.last - rows.first + 1) * pc::kCellHeight};
  const SDL_Rect to{0, from.y * layout.prescaleY, width,
                    from.h * layout.prescaleY};
  SDL_SetRenderTarget(renderer, prescaled.texture);
  SDL_RenderCopy(renderer, screenTexture.texture, &from, &to);
  SDL_SetRenderTarget(renderer, nullptr);
}

void WindowSession::Impl::show() { SDL_RenderPresent(renderer); }

WindowSession::WindowSession(const WindowOptions &options)
    : impl_(std::make_unique<Impl>(options)) {}

WindowSession::~WindowSession() = default;

Host &WindowSession::host() { return impl_->host; }
Display &WindowSession::display() { return impl_->display; }

WindowSession::Picture WindowSession::readBack() {
  Picture picture;
  if (impl_->onSurface) {
    // What the window shows, as it is now.
    SDL_PumpEvents();
    impl_->surfaceStale = impl_->surfaceStale || !impl_->presented;
    impl_->refresh();
    SDL_Surface *surface = SDL_GetWindowSurface(impl_->window);
    if (surface == nullptr)
      return picture;
    picture.width = surface->w;
    picture.height = surface->h;
    picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                          picture.height);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format,
                      surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                      picture.pixels.data(), picture.width * 4);
    return picture;
  }
  // The back buffer's content after a present is not kept by every
  // renderer: draw the picture again and read it before showing it.
  impl_->compose();
  SDL_GetRendererOutputSize(impl_->renderer, &picture.width, &picture.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        picture.height);
  SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                       picture.pixels.data(), picture.width * 4);
  impl_->show();
  return picture;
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
