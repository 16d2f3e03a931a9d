// A screen as a reader reads it: its rows of text, the same shape whether
// the cells come from the console or the text from a real terminal
// (tmux_pane.hpp), so that a test compares whole screens and rows as they
// read and a failure prints them so.
#pragma once

#include "pc/cp437.hpp"
#include "platform/platform.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace hb::testing {

// Rows of UTF-8 text, the top row first.
using Screen = std::vector<std::string>;

// The 25 rows of the console's cells, 80 characters each, in UTF-8 through
// the code page. Code 0 shows as a blank but stays a NUL here, so that the
// text tells it from a space (row 25 holds code 0 while the key labels are
// hidden) and two screens read the same exactly when their codes are.
inline Screen screenText(const platform::Cells &cells) {
  Screen rows;
  for (int row = 0; row < platform::kRows; ++row) {
    std::string text;
    for (int column = 0; column < platform::kColumns; ++column) {
      const char code = static_cast<char>(
          cells[static_cast<std::size_t>(row * platform::kColumns + column)]
              .code);
      text += code == 0 ? std::string(1, '\0')
                        : cp437::toUtf8(std::string_view(&code, 1));
    }
    rows.push_back(text);
  }
  return rows;
}

// Whether a row of the screen shows `text`.
inline bool contains(const Screen &screen, std::string_view text) {
  for (const std::string &row : screen)
    if (row.find(text) != std::string::npos)
      return true;
  return false;
}

} // namespace hb::testing
