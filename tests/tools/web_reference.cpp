// What the browser tests compare the web page with, from the same code on
// the headless console: the program's first frame (the title screen as the
// page first shows it) drawn by the renderer, and the PC font, so that the
// tests can read the canvas back into character codes.
//
//   web_reference <directory>
//
// writes title-frame.rgba (720 x 400 pixels, red, green, blue, alpha) and
// pc-font.bin (256 glyphs of 16 rows, bit 7 the leftmost pixel).
#include "game/game_context.hpp"
#include "pc/text_mode/pc_font.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/headless/headless.hpp"
#include "screens/top_level.hpp"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace hb;

// Keeps the first frame it is given and stops the program there.
class FirstFrame final : public platform::Display {
public:
  struct Taken {};
  void present(const platform::Frame &shown) override {
    frame = shown.cells;
    throw Taken{};
  }
  Cells frame{};
};

Cells firstFrame() {
  platform::HeadlessHost host;
  FirstFrame display;
  platform::RecordingAudio audio;
  Console console(host, display, audio);
  GameContext program(console);
  try {
    runProgram(program);
  } catch (const FirstFrame::Taken &) {
  }
  return display.frame;
}

bool write(const std::string &path, const void *data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data),
            static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: web_reference <directory>\n";
    return 2;
  }
  const std::string directory = argv[1];
  std::vector<std::uint32_t> image(pc::kScreenPixels);
  pc::renderScreen(image, firstFrame(), platform::Cursor{}, pc::BlinkPhase{},
                   pc::rgbaBytesPalette());
  if (!write(directory + "/title-frame.rgba", image.data(),
             image.size() * sizeof image[0]) ||
      !write(directory + "/pc-font.bin", pc::kPcFont.data(),
             sizeof pc::kPcFont)) {
    std::cerr << "web_reference: cannot write to " << directory << '\n';
    return 1;
  }
  return 0;
}
