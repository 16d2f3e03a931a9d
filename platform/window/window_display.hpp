// The window as the console's display: the frame last presented, kept for
// redraws and the blinking, drawn through the window's drawing path, and
// nothing drawn while the window does not show.
#pragma once

#include "platform/platform.hpp"
#include "platform/window/window_drawing.hpp"

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

namespace hb::platform {

class WindowDisplay final : public Display {
public:
  // `clock`: the host whose time the blinking follows.
  WindowDisplay(Host &clock, SDL_Window *window, WindowDrawing &drawing,
                Duration frameInterval);

  void present(const Frame &frame) override;
  Duration frameInterval() override { return frameInterval_; }
  void resized() override;
  void showPauseMark(bool shown) override;
  // A yes-or-no question waits for its answer: the pads' buttons answer it.
  void questionAsked(bool asked) override { questionAsked_ = asked; }
  bool yesOrNoAsked() const { return questionAsked_; }
  // The code in the window's title: "HULL BREAKER - challenge 3fa2c1".
  void showChallenge(const std::string &code) override;
  // The blinking goes on while the cells stand still.
  std::optional<Time> nextAnimation() override;
  void animate(Time now) override;
  std::string closedMessage() const override {
    return "HULL BREAKER: the window was closed";
  }

  // Bring the picture up to date with the frame, the pause mark and the
  // blink phase, and show it.
  void refresh();
  bool presented() const { return presented_; }
  // The cells last presented.
  const Cells &cells() const { return cells_; }
  // Hidden or minimised: nothing shows.
  bool hidden() const;

private:
  Host &clock_;
  SDL_Window *window_;
  WindowDrawing &drawing_;
  Duration frameInterval_;
  Cells cells_{};
  std::uint8_t border_ = 0;
  bool presented_ = false;
  bool questionAsked_ = false;
};

} // namespace hb::platform
