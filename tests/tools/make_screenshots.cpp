// The README's screenshots: the real program on the headless console,
// played by a script to four moments (the title animation, the first page
// of the instructions, charges falling, a hit), each screen drawn by the
// renderer the window uses and written as a PNG file with SDL2_image. The
// headless clock and the fixed time of day make every run the same, so the
// files change only when the picture does (scripts/screenshots.sh).
//
//   make_screenshots <directory>
#include "game/game_context.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/headless/headless.hpp"
#include "screens/top_level.hpp"
#include "tests/support/screen_text.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace hb;
using namespace std::chrono_literals;

// The run has shown all it had to.
struct Done {};

// Whether a row shows `text` (code page 437).
bool shows(const Cells &cells, const std::string &text) {
  return testing::contains(testing::screenText(cells), cp437::toUtf8(text));
}

int countBelowRow1(const Cells &cells, std::uint8_t code) {
  int n = 0;
  for (std::size_t i = platform::kColumns; i < cells.size(); ++i)
    n += cells[i].code == code ? 1 : 0;
  return n;
}

class Photographer {
public:
  explicit Photographer(std::string directory)
      : directory_(std::move(directory)), host_({9, 30, 17, 0}),
        console_(host_, display_, audio_), program_(console_) {
    audio_.clock = [this] { return host_.now(); };
    host_.onWait = [this](Time t) { look(t); };
  }

  bool run() {
    try {
      runProgram(program_);
    } catch (const Done &) {
      return ok_;
    }
    std::cerr << "make_screenshots: the program ended before the last moment\n";
    return false;
  }

private:
  enum class Stage { title, question, instructions, backToQuestion, play, hit };

  // At every wait of the program: take the moment's picture when it comes,
  // and press the keys that lead to the next.
  void look(Time t) {
    // What the player sees: the screen as last presented.
    const Cells &cells = display_.last;
    switch (stage_) {
    case Stage::title:
      // A few seconds into the animation, the shades well spread.
      if (shows(cells, "Press any key to start") && t > 5s) {
        take("title", cells);
        host_.typeAt(t, "x");
        stage_ = Stage::question;
      }
      break;
    case Stage::question:
      if (shows(cells, "Do you wish to see instructions?")) {
        host_.typeAt(t, "y");
        stage_ = Stage::instructions;
      }
      break;
    case Stage::instructions:
      if (shows(cells, "(Press any key to continue)")) {
        take("instructions", cells);
        stage_ = Stage::backToQuestion;
      }
      break;
    case Stage::backToQuestion:
      if (shows(cells, "Do you wish to see instructions?")) {
        host_.typeAt(t, "n");
        stage_ = Stage::play;
      } else if (t >= nextKey_) {
        host_.typeAt(t, " ");
        nextKey_ = t + 500ms;
      }
      break;
    case Stage::play:
      dropNowAndThen(t, 400ms);
      if (countBelowRow1(cells, charge()) >= 3 &&
          shows(cells, program_.sprites.shipGlyph)) {
        take("play", cells);
        stage_ = Stage::hit;
      }
      break;
    case Stage::hit:
      dropNowAndThen(t, 150ms);
      // The explosion at its fullest: its words and its top.
      if (shows(cells, "BOOM!") && shows(cells, "\xDF")) {
        take("hit", cells);
        throw Done{};
      }
      break;
    }
  }

  std::uint8_t charge() const {
    return static_cast<std::uint8_t>(program_.sprites.chargeGlyph.at(0));
  }

  void dropNowAndThen(Time t, Duration every) {
    if (t >= nextKey_) {
      host_.pressAt(t, platform::kDownArrow);
      nextKey_ = t + every;
    }
  }

  void take(const std::string &name, const Cells &cells) {
    std::vector<std::uint32_t> pixels(pc::kScreenPixels);
    pc::renderScreen(pixels, cells, platform::Cursor{}, pc::BlinkPhase{},
                     pc::argbPalette());
    SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), pc::kScreenWidth, pc::kScreenHeight, 32,
        pc::kScreenWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    const std::string path = directory_ + "/" + name + ".png";
    if (picture == nullptr || IMG_SavePNG(picture, path.c_str()) != 0) {
      std::cerr << "make_screenshots: cannot write " << path << ": "
                << SDL_GetError() << '\n';
      ok_ = false;
    } else {
      std::cout << path << '\n';
    }
    SDL_FreeSurface(picture);
  }

  std::string directory_;
  platform::HeadlessHost host_;
  platform::RecordingDisplay display_;
  platform::RecordingAudio audio_;
  Console console_;
  GameContext program_;
  Stage stage_ = Stage::title;
  Time nextKey_{};
  bool ok_ = true;
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: make_screenshots <directory>\n";
    return 2;
  }
  return Photographer(argv[1]).run() ? 0 : 1;
}
