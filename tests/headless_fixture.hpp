// A console on the headless platform, opened and ready, for tests that run
// real code in virtual time and read the screen back.
#pragma once

#include "console/console.hpp"
#include "console/platform/headless/headless.hpp"

#include <string>

namespace hb::testing {

struct HeadlessConsole {
  explicit HeadlessConsole(platform::WallTime start = {12, 0, 0, 0})
      : host(start), console(host, display, audio) {
    console.openConsole();
  }

  // The characters of a row, columns first..last, as code page 437 bytes.
  std::string rowText(int row, int first = 1, int last = 80) const {
    std::string text;
    for (int column = first; column <= last; ++column)
      text += static_cast<char>(console.cell(row, column).code);
    return text;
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
