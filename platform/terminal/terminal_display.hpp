// The terminal's display: code page 437 cells drawn with ncursesw, in
// colour or monochrome, centred in a larger window, only what changed; a
// message instead while the window is too small (or beyond all sense
// large). The frame pacer says when
// the next frame may go out.
#pragma once

#include "pc/timer/frame_pacer.hpp"
#include "platform/platform.hpp"
#include "platform/terminal/taken_terminal.hpp"
#include "platform/terminal/terminal_render.hpp"

#include <array>
#include <optional>
#include <string>

namespace hb::platform {

class CursesDisplay final : public Display {
public:
  // Draws on the screen `terminal` has started, paced by `pacer`.
  CursesDisplay(pc::FramePacer &pacer, TakenTerminal &terminal, bool mono);

  void present(const Frame &frame) override;
  bool usable() override {
    return rows_ >= kRows && columns_ >= kColumns && !tooLarge();
  }
  Duration frameInterval() override;
  void resized() override;
  void suspend() override;
  void resume() override;
  void showPauseMark(bool shown) override;
  // On the terminal's status line (the title of an xterm's window or a
  // tmux pane), where the terminal has one.
  void showChallenge(const std::string &code) override;

private:
  void chooseGlyphs();
  void chooseColours(bool mono);
  void drawCell(int index, const Cell &cell);
  bool tooLarge() const { return rows_ > kMostRows || columns_ > kMostColumns; }
  void showSizeMessage();
  void drawPauseMark();
  void flush();
  void askBeforeTheFirstFrame();
  void requestStatus(Time at);

  pc::FramePacer &pacer_;
  TakenTerminal &terminal_;
  ColourDepth depth_ = ColourDepth::none;
  // The terminal cannot underline in colour (terminfo's ncv says so).
  bool underlineLost_ = false;
  bool unicode_ = false;
  std::array<wchar_t, 256> glyphs_{};
  std::array<bool, 256> hasGlyph_{};
  int rows_ = 0, columns_ = 0;
  int top_ = 0, left_ = 0;
  std::optional<Cells> drawn_; // what the terminal shows, when it does
  bool messageShown_ = false;
  bool pauseMark_ = false;
};

} // namespace hb::platform
