// A frame's bytes for the terminal: the cells that changed, each reached by
// the shortest move there is, with a colour or an attribute sent only where
// it differs from what the terminal is already drawing in. The state carries
// over from frame to frame, so a frame starts where the last one ended
// instead of from a reset. Pure: the terminal's sequences come in as text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace hb::platform {

// The terminal's own sequences, from its terminfo entry.
struct TerminalCodes {
  std::string normal;      // sgr0: every attribute and colour off
  std::string clear;       // clear: blank screen, cursor at the top left
  std::string bold, blink; // bold, blink
  std::string underline;   // smul
  std::string noUnderline; // rmul, or empty when only sgr0 ends it
  std::string acsOn, acsOff;
  // setaf and setab for each of the colours a look names (empty: none).
  std::array<std::string, 16> foreground;
  std::array<std::string, 16> background;
  // Moves, rows and columns from 0: cup always; hpa (to a column of the row
  // the cursor is on) and cuf (right by n) may return empty when absent.
  std::function<std::string(int row, int column)> moveTo;
  std::function<std::string(int column)> toColumn;
  std::function<std::string(int count)> right;
};

// How a cell is drawn: its colours (-1: the terminal's own) and attributes.
struct Look {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  friend bool operator==(const Look &, const Look &) = default;
};

// One cell as it goes out: its look, whether it is a letter of the
// alternate (line drawing) set, and its bytes (UTF-8 or one ASCII byte).
struct Glyph {
  Look look;
  bool acs = false;
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  friend bool operator==(const Glyph &, const Glyph &) = default;
};

class FrameWriter {
public:
  explicit FrameWriter(TerminalCodes codes);

  // Clears the screen in the terminal's own colours; the cursor is then at
  // the top left.
  void clear(std::string &out);
  // Moves the cursor by the shortest sequence that gets there.
  void moveTo(int row, int column, std::string &out);
  // The bytes moveTo would send from where the cursor is now.
  std::size_t moveCost(int row, int column) const;
  // Draws `glyph` where the cursor is; the cursor moves on one column.
  // `lastColumn` says the cell is the terminal's rightmost, after which the
  // cursor's place is the terminal's own affair.
  void put(const Glyph &glyph, bool lastColumn, std::string &out);
  // What it costs to draw `glyph` now, sequences included.
  std::size_t putCost(const Glyph &glyph) const;
  // Back to the terminal's own colours and no attributes, as curses takes
  // the terminal to be when it draws.
  void toNormal(std::string &out);
  // The terminal's state is not known (someone else drew, or it was given
  // back): the next cell sends everything.
  void forget();

  int row() const { return row_; }
  int column() const { return column_; }

private:
  // What the terminal draws the next character in.
  struct Pen {
    bool known = false; // the look and the alternate set below are known
    Look look;
    bool acs = false;
  };
  void penTo(Pen &pen, const Glyph &glyph, std::string &out) const;
  std::string moveBytes(int row, int column) const;

  TerminalCodes codes_;
  Pen pen_;
  int row_ = -1, column_ = -1; // -1: not known
};

} // namespace hb::platform
