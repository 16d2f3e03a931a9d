// The figure of a pad in the window: the whole program played in a window
// session of this process, the pad's south button pressed by another thread
// half a step into a wait between two destroyer steps, and the time until
// the window is handed a picture that shows the charge.
#pragma once

#include "console/console.hpp"
#include "platform/headless/headless.hpp"
#include "screens/top_level.hpp"
#include "tests/support/virtual_pad.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace hb::testing {

struct PadChargeFigure {
  bool dropped = false;
  std::chrono::milliseconds took{}, step{};
};

namespace pad_charge {

using Clock = std::chrono::steady_clock;

// The window's display, noting when it is first handed a charge.
class Watched final : public platform::Display {
public:
  explicit Watched(platform::Display &inner) : inner_(inner) {}
  void present(const platform::Frame &frame) override {
    inner_.present(frame);
    if (!armed || shownAt)
      return;
    for (int i = platform::kColumns; i < platform::kRows * platform::kColumns;
         ++i)
      if (frame.cells[static_cast<std::size_t>(i)].code == 0xF8 ||
          frame.cells[static_cast<std::size_t>(i)].code == 0xEC)
        shownAt = Clock::now();
  }
  bool usable() override { return inner_.usable(); }
  platform::Duration frameInterval() override { return inner_.frameInterval(); }
  void resized() override { inner_.resized(); }
  std::string closedMessage() const override { return inner_.closedMessage(); }
  void showPauseMark(bool shown) override { inner_.showPauseMark(shown); }
  void questionAsked(bool asked) override { inner_.questionAsked(asked); }
  std::optional<platform::Time> nextAnimation() override {
    return inner_.nextAnimation();
  }
  void animate(platform::Time now) override { inner_.animate(now); }
  std::atomic<bool> armed{false};
  std::optional<Clock::time_point> shownAt;

private:
  platform::Display &inner_;
};

} // namespace pad_charge

// `typeN` puts an "n" key in SDL's queue (from any thread): it ends the
// title and answers the question.
inline PadChargeFigure padButtonToCharge(platform::Host &host,
                                         platform::Display &display,
                                         VirtualPad &pad,
                                         const std::function<void()> &typeN) {
  using namespace std::chrono_literals;
  using pad_charge::Clock;
  pad_charge::Watched watched(display);
  platform::RecordingAudio audio;
  Console console(host, watched, audio);
  console.openConsole();
  GameContext p(console);
  std::atomic<bool> playing{false};
  std::atomic<long long> pressedAt{0};
  std::thread answering, pressing;
  struct Watch final : GameObserver {
    std::function<void()> onStep;
    void stepEnded() override { onStep(); }
  } watch;
  long steps = 0;
  struct Done {};
  watch.onStep = [&] {
    playing = true;
    ++steps;
    if (steps == 5) {
      watched.armed = true;
      pressing = std::thread([&] {
        std::this_thread::sleep_for(p.pacing.stepPeriod / 2);
        pressedAt = Clock::now().time_since_epoch().count();
        SDL_JoystickSetVirtualButton(pad.joystick(), SDL_CONTROLLER_BUTTON_A,
                                     SDL_PRESSED);
      });
    }
    if (watched.shownAt || steps > 30)
      throw Done{};
  };
  p.observer = &watch;
  answering = std::thread([&] {
    while (!playing) {
      typeN();
      std::this_thread::sleep_for(200ms);
    }
  });
  try {
    runProgram(p);
  } catch (const Done &) {
  } catch (const ProgramEnd &) {
  }
  playing = true;
  answering.join();
  if (pressing.joinable())
    pressing.join();
  PadChargeFigure figure;
  figure.step = std::chrono::duration_cast<std::chrono::milliseconds>(
      p.pacing.stepPeriod);
  if (watched.shownAt && pressedAt != 0) {
    figure.dropped = true;
    figure.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        watched.shownAt->time_since_epoch() -
        Clock::duration(pressedAt.load()));
  }
  return figure;
}

// The charge shown within one step of the press, and the figure printed for
// the README: "south button to its charge `where`: ...".
inline void expectChargeWithinOneStep(const PadChargeFigure &figure,
                                      const char *where) {
  ASSERT_TRUE(figure.dropped) << "no charge shown";
  EXPECT_LE(figure.took, figure.step);
  std::printf("south button to its charge %s: %lld ms (one step is %lld ms)\n",
              where, static_cast<long long>(figure.took.count()),
              static_cast<long long>(figure.step.count()));
}

} // namespace hb::testing
