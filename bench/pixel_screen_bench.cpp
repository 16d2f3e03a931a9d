// The pixel screen's cost in the title animation at three window sizes of
// the 4:3 shape: the real title's frames, recorded on the headless console,
// each brought up to date in the picture and scaled into the output. The
// window, the page and the GIF draw through this; the window's whole cost
// at each size is in bench/figures.sh.
#include "game/start_up.hpp"
#include "pc/text_mode/pixel_screen.hpp"
#include "pc/text_mode/screen_layout.hpp"
#include "platform/headless/headless.hpp"
#include "screens/title_screen.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Keeps every frame the program presents, at the window's pace.
class FrameKeeper final : public hb::platform::Display {
public:
  void present(const hb::platform::Frame &shown) override {
    frames.push_back(shown.cells);
  }
  hb::platform::Duration frameInterval() override { return 25ms; }
  std::vector<hb::pc::Cells> frames;
};

// The title's frames from its animation, once the sweeps are done: 20 s of
// it, then a key ends it.
const std::vector<hb::pc::Cells> &titleFrames() {
  static const std::vector<hb::pc::Cells> frames = [] {
    hb::platform::HeadlessHost host;
    FrameKeeper display;
    hb::platform::SilentAudio audio;
    hb::Console console(host, display, audio);
    hb::GameContext program(console);
    host.typeAt(hb::platform::Time{30s}, "x");
    hb::startUp(program);
    hb::showTitleScreen(program);
    // The last 10 s: the animation alone.
    const std::size_t kept = 400;
    return std::vector<hb::pc::Cells>(
        display.frames.end() -
            static_cast<std::ptrdiff_t>(std::min(kept, display.frames.size())),
        display.frames.end());
  }();
  return frames;
}

// One frame after another into a window's pixels of width x height.
void BM_TitleFrame(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  const std::vector<hb::pc::Cells> &frames = titleFrames();
  std::vector<std::uint32_t> output(static_cast<std::size_t>(width) * height);
  hb::pc::PixelScreen screen(hb::pc::argbPalette());
  screen.scaleTo(hb::pc::layoutScreen(width, height, false));
  std::size_t next = 0;
  hb::platform::Time now{};
  std::int64_t rowsDrawn = 0;
  for (auto _ : state) {
    screen.show(frames[next], hb::pc::Cursor{});
    next = (next + 1) % frames.size();
    now += 25ms;
    screen.update(now);
    for (const hb::pc::PixelScreen::Band &band :
         screen.draw(output.data(), width))
      rowsDrawn += band.height;
  }
  benchmark::DoNotOptimize(output.data());
  state.counters["rows_a_frame"] = benchmark::Counter(
      static_cast<double>(rowsDrawn), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TitleFrame)->Arg(720)->Arg(1920)->Arg(2880);

} // namespace
