// A console on the headless platform, opened and ready, for tests that run
// real code in virtual time and read the screen back.
#pragma once

#include "console/console.hpp"
#include "platform/headless/headless.hpp"

#include <string>

namespace hb::testing {

// The characters of a row of a screen, columns first..last, as code page 437
// bytes.
inline std::string rowText(const Cells &cells, int row, int first = 1,
                           int last = 80) {
  std::string text;
  for (int column = first; column <= last; ++column)
    text += static_cast<char>(cells[(row - 1) * 80 + (column - 1)].code);
  return text;
}

struct HeadlessConsole {
  explicit HeadlessConsole(platform::WallTime start = {12, 0, 0, 0})
      : host(start), console(host, display, audio) {
    audio.clock = [this] { return host.now(); };
    console.openConsole();
  }

  // The characters of a row, columns first..last, as code page 437 bytes.
  std::string rowText(int row, int first = 1, int last = 80) const {
    return testing::rowText(console.cells(), row, first, last);
  }
  int attributeAt(int row, int column) const {
    return console.cell(row, column).attribute;
  }

  platform::HeadlessHost host;
  platform::RecordingDisplay display;
  platform::RecordingAudio audio;
  Console console;
};

} // namespace hb::testing
