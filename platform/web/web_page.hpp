// The browser tab as the console's platform: the page's keyboard events as
// input, the page's canvas as the display, the page's audio worklet as the
// speaker, and the page's clock. Waits yield to the browser (the program is
// built with Asyncify), so that events, frames and sound go on while the
// game waits.
#pragma once

#include "pc/text_mode/pixel_screen.hpp"
#include "platform/key_events.hpp"
#include "platform/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace hb::platform {

class WebPage;

class WebHost final : public Host {
public:
  explicit WebHost(WebPage &page) : page_(page) {}
  Time now() override;
  WallTime wallClock() override;
  void pollInput(std::vector<InputEvent> &events) override;
  void waitForInput(Time deadline) override;

private:
  WebPage &page_;
};

// The page's canvas as the program draws it: the pixel screen scaled to the
// canvas's size in the screen's own pixels, which the page tells (the
// canvas is laid out at 4:3). It outlives a run, so that the canvas is
// drawn again at a new size between runs too.
class WebCanvas {
public:
  static WebCanvas &page();
  // The canvas now has width x height pixels: all of it is drawn again.
  void resize(int width, int height);
  // Bring the picture up to the blink phase at `now` and hand the page
  // the canvas's rows that changed.
  void draw(Time now);
  pc::PixelScreen &screen() { return screen_; }

private:
  WebCanvas();
  // The rows drawn since the last call, to the page.
  void hand();

  pc::PixelScreen screen_;
  int width_ = pc::kScreenWidth, height_ = pc::kScreenHeight;
};

class WebDisplay final : public Display {
public:
  WebDisplay();
  void present(const Frame &frame) override;
  // Every other frame of a 60 Hz screen: a browser draws each change of the
  // canvas as a frame of the whole page, which costs far more than the
  // cells themselves.
  Duration frameInterval() override { return kFrameInterval; }
  static constexpr Duration kFrameInterval{33'333'333};
  void showPauseMark(bool shown) override;
  // Told to the page, whose answer buttons show meanwhile; the pads' buttons
  // answer it too.
  void questionAsked(bool asked) override;
  bool yesOrNoAsked() const { return questionAsked_; }
  // In the page's bar.
  void showChallenge(const std::string &code) override;
  // The blinking goes on while the cells stand still.
  std::optional<Time> nextAnimation() override;
  void animate(Time now) override;
  // The cells last presented.
  const Cells &cells() const { return cells_; }

private:
  WebCanvas &canvas_;
  Cells cells_{};
  bool questionAsked_ = false;
  // None yet: the first frame sets the page's surround.
  int border_ = -1;
};

class WebAudio final : public Audio {
public:
  void play(const ToneSegment &tone) override;
  void silence(Time at) override;
  void suspend() override;
};

// One run of the program in the page. While it lives, the page's key events
// reach it (through take); there is at most one at a time.
class WebPage {
public:
  WebPage();
  ~WebPage();
  WebPage(const WebPage &) = delete;
  WebPage &operator=(const WebPage &) = delete;

  Host &host() { return host_; }
  Display &display() { return display_; }
  Audio &audio() { return audio_; }

  // The run the page's key events go to, or null between runs.
  static WebPage *current();
  // A key went down (or repeated) on the page and means `action`. True when
  // the console is handed something, so the page keeps it from the browser.
  bool take(const pc::KeyAction &action);
  // A gamepad's button went down: it means what the PC key mapping says,
  // with the question the program asks. True when it means a key.
  bool takePadButton(pc::PadButton button);

private:
  friend class WebHost;
  static constexpr std::size_t kInputCapacity = 256;

  WebHost host_;
  WebDisplay display_;
  WebAudio audio_;
  std::deque<InputEvent> input_;
};

} // namespace hb::platform
