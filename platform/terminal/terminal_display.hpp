// The terminal's display: code page 437 cells in colour or monochrome,
// centred in a larger window, only what changed, each frame one write of
// the sequences terminfo gives (through ncursesw); a message instead, drawn
// by curses, while the window is too small (or beyond all sense large). The
// frame pacer says when the next frame may go out.
#pragma once

#include "pc/timer/frame_pacer.hpp"
#include "platform/platform.hpp"
#include "platform/terminal/frame_writer.hpp"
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
  // Leaves the terminal in its own colours, as it is given back in.
  void letGo();

private:
  void chooseGlyphs();
  void chooseColours(bool mono);
  TerminalCodes terminalCodes() const;
  Glyph glyphFor(const Cell &cell) const;
  void drawCell(int index, const Cell &cell, std::string &out);
  void drawChanges(const Cells &cells, std::string &out);
  bool onPauseMark(int index) const;
  void send(const std::string &frame);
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
  std::array<char, 128> acsLetters_{}; // the terminal's for each VT100 one
  bool cornerScrolls_ = false; // drawing the last cell scrolls the screen
  FrameWriter writer_;
  int rows_ = 0, columns_ = 0;
  int top_ = 0, left_ = 0;
  std::optional<Cells> drawn_; // what the terminal shows, when it does
  bool messageShown_ = false;
  bool pauseMark_ = false;
};

} // namespace hb::platform
