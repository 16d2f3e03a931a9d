// The least a terminal must be sent for a game of play: the first game of a
// recorded run played again on the headless console, and for each frame
// the bytes of the cells that changed, reached by the shortest move, with a
// colour or attribute sequence only where the cell's look differs from the
// one written before it (only the colour that differs). Costs are those of
// the terminal type named (xterm-256color unless told), at the colours it
// is drawn in. bench/figures.sh sets it beside the bytes the program sends.
//
//   terminal_least_bytes REPLAY [TERM]
#include "pc/cp437.hpp"
#include "platform/headless/headless.hpp"
#include "platform/terminal/terminal_render.hpp"
#include "platform/terminal/terminfo_check.hpp"
#include "replay/program_run.hpp"
#include "replay/replay_host.hpp"
#include "replay/replay_runs.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>

namespace {

using namespace std::chrono_literals;
using hb::platform::ColourDepth;
using hb::platform::terminfoString;

// Every frame presented, at the pace of a terminal that keeps up.
struct FramesDisplay final : hb::platform::Display {
  void present(const hb::platform::Frame &frame) override {
    frames.push_back(frame.cells);
  }
  hb::Duration frameInterval() override { return 24ms; }
  std::vector<hb::Cells> frames;
};

struct Look {
  int foreground = -1, background = -1;
  bool bold = false, blink = false, underline = false;
  bool operator==(const Look &) const = default;
};

struct Costs {
  ColourDepth depth;
  int row = -1, column = -1;
  std::optional<Look> look;

  std::size_t move(int y, int x) const {
    if (y == row && x == column)
      return 0;
    std::size_t best = terminfoString("cup", y, x).size();
    if (y == row) {
      const std::string hpa = terminfoString("hpa", x);
      if (!hpa.empty())
        best = std::min(best, hpa.size());
      if (x > column && column >= 0) {
        const std::string cuf =
            x == column + 1 && !terminfoString("cuf1").empty()
                ? terminfoString("cuf1")
                : terminfoString("cuf", x - column);
        if (!cuf.empty())
          best = std::min(best, cuf.size());
      }
    }
    return best;
  }

  std::size_t colour(const char *name, int pc) const {
    return terminfoString(name, hb::platform::terminalColour(pc, depth)).size();
  }

  std::size_t lookTo(const Look &to) const {
    std::size_t n = 0;
    Look from = look.value_or(Look{});
    if (!look || (from.bold && !to.bold) || (from.blink && !to.blink)) {
      n += terminfoString("sgr0").size();
      from = Look{};
    }
    if (from.underline && !to.underline)
      n += terminfoString("rmul").size();
    if (to.underline && !from.underline)
      n += terminfoString("smul").size();
    if (to.bold && !from.bold)
      n += terminfoString("bold").size();
    if (to.blink && !from.blink)
      n += terminfoString("blink").size();
    if (to.foreground >= 0 && to.foreground != from.foreground)
      n += colour("setaf", to.foreground);
    if (to.background >= 0 && to.background != from.background)
      n += colour("setab", to.background);
    return n;
  }
};

Look lookOf(std::uint8_t attribute, ColourDepth depth) {
  const hb::platform::CellStyle style =
      hb::platform::styleFor(attribute, depth);
  Look look;
  if (depth != ColourDepth::none) {
    const bool full = depth != ColourDepth::eight;
    const int index = full ? style.pair - 1 : style.pair;
    look.foreground = index % (full ? 16 : 8);
    look.background = index / (full ? 16 : 8);
  }
  if (!style.hidden) {
    look.bold = style.bold;
    look.blink = style.blink;
    look.underline = style.underline;
  }
  return look;
}

std::size_t characterBytes(std::uint8_t code) {
  const char32_t ch = hb::cp437::toUnicode(code);
  return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_least_bytes REPLAY [TERM]\n");
    return 2;
  }
  const char *type = argc > 2 ? argv[2] : "xterm-256color";
  int found = 0;
  if (setupterm(type, 1, &found) != OK) {
    std::fprintf(stderr, "terminal_least_bytes: no terminfo entry for %s\n",
                 type);
    return 1;
  }
  const ColourDepth depth =
      hb::platform::depthFor(tigetnum(const_cast<char *>("colors")),
                             tigetnum(const_cast<char *>("pairs")));
  std::string error;
  const auto replay = hb::readReplayFile(argv[1], error);
  if (!replay) {
    std::fprintf(stderr, "terminal_least_bytes: %s\n", error.c_str());
    return 1;
  }

  // The recorded run played again, every frame kept.
  hb::platform::HeadlessHost headless;
  hb::ReplayHost host(headless, *replay, false);
  hb::giveUpWhenNoEntryComes(headless, host);
  FramesDisplay display;
  hb::platform::SilentAudio audio;
  hb::ProgramRun run(host, display, audio, hb::replayPacing(*replay), &host);
  run.play(&host);

  const auto rowText = [](const hb::Cells &cells, int row) {
    std::string text;
    for (int x = 0; x < hb::platform::kColumns; ++x)
      text += static_cast<char>(
          cells[static_cast<std::size_t>(row * hb::platform::kColumns + x)]
              .code);
    return text;
  };
  Costs costs{depth, -1, -1, std::nullopt};
  std::size_t total = 0, moves = 0, looks = 0, characters = 0;
  int steps = 0;
  // The frames of the first game: from the one with the destroyer on to
  // the end-of-game line.
  static constexpr char kDestroyer[] = "\xCD\xCF\xCD";
  std::size_t first = 1;
  while (first < display.frames.size() &&
         rowText(display.frames[first], 0).find(kDestroyer) ==
             std::string::npos)
    ++first;
  for (std::size_t f = first; f < display.frames.size(); ++f) {
    const hb::Cells &before = display.frames[f - 1];
    const hb::Cells &now = display.frames[f];
    if (rowText(before, 0).find("PLAY AGAIN") != std::string::npos)
      break;
    // A step moves the destroyer along the top row.
    if (rowText(before, 0).find(kDestroyer) != rowText(now, 0).find(kDestroyer))
      ++steps;
    for (int i = 0; i < hb::platform::kRows * hb::platform::kColumns; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (now[k] == before[k])
        continue;
      const int y = i / hb::platform::kColumns, x = i % hb::platform::kColumns;
      const Look look = lookOf(now[k].attribute, depth);
      std::size_t move = costs.move(y, x);
      // Or the unchanged cells up to it written again, where they are in the
      // look the terminal draws in.
      if (y == costs.row && x > costs.column && costs.column >= 0) {
        std::size_t rewrite = 0;
        for (int j = costs.column; j < x && rewrite != SIZE_MAX; ++j) {
          const hb::platform::Cell &cell =
              now[static_cast<std::size_t>(y * hb::platform::kColumns + j)];
          rewrite = lookOf(cell.attribute, depth) == costs.look
                        ? rewrite + characterBytes(cell.code)
                        : SIZE_MAX;
        }
        move = std::min(move, rewrite);
      }
      const std::size_t lookBytes = costs.lookTo(look);
      const std::size_t text =
          hb::platform::styleFor(now[k].attribute, depth).hidden
              ? 1
              : characterBytes(now[k].code);
      moves += move;
      looks += lookBytes;
      characters += text;
      total += move + lookBytes + text;
      costs.row = y;
      costs.column = x + 1;
      costs.look = look;
    }
  }
  if (steps == 0) {
    std::fprintf(stderr, "terminal_least_bytes: no step of play was seen\n");
    return 1;
  }
  std::printf("least bound (%s): %.1f bytes per step over %d steps "
              "(characters %.1f, moves %.1f, colours and attributes %.1f)\n",
              type, static_cast<double>(total) / steps, steps,
              static_cast<double>(characters) / steps,
              static_cast<double>(moves) / steps,
              static_cast<double>(looks) / steps);
  return 0;
}
