// A display that changes its picture by itself (blinking) is woken for it
// by every wait of the console, and asked to animate then.
#include "console/console.hpp"
#include "platform/headless/headless.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace hb {
namespace {

using namespace std::chrono_literals;

// Changes by itself every `period` of the host's time, from `from` on.
class BlinkingDisplay final : public platform::Display {
public:
  void present(const platform::Frame &) override {}
  std::optional<Time> nextAnimation() override {
    if (!blinking)
      return std::nullopt;
    return (animatedUpTo / period + 1) * period;
  }
  void animate(Time now) override {
    animations.push_back(now);
    animatedUpTo = now;
  }
  bool blinking = true;
  Duration period = 250ms;
  Time animatedUpTo{};
  std::vector<Time> animations;
};

struct Animated : ::testing::Test {
  Animated() : console(host, display, audio) { console.openConsole(); }
  platform::HeadlessHost host;
  BlinkingDisplay display;
  platform::RecordingAudio audio;
  Console console;
};

TEST_F(Animated, AWaitIsWokenAtEachChangeOfThePicture) {
  const Time start = host.now();
  console.pauseFor(2s);
  // Woken at each change it announced, and not otherwise.
  std::vector<Time> expected;
  for (Time t = (start / display.period + 1) * display.period; t <= start + 2s;
       t += display.period)
    expected.push_back(t);
  EXPECT_EQ(display.animations, expected);
}

TEST_F(Animated, TheBlinkingGoesOnWhileTheProgramIsPaused) {
  host.at(host.now() + 100ms, {platform::InputEvent::Kind::pauseKey, {}, 0});
  host.pressAt(host.now() + 3s, platform::KeyPress{'x', 0});
  const Time start = host.now();
  console.pauseFor(500ms);
  // Paused from 0.1 s to 3 s: the picture changed all that time.
  long during = 0;
  for (const Time t : display.animations)
    if (t > start + 100ms && t < start + 3s)
      ++during;
  EXPECT_GE(during, (3s - 100ms) / display.period - 1);
}

TEST_F(Animated, AStillPictureIsNeverWokenFor) {
  display.blinking = false;
  const long waitsBefore = host.waits();
  console.pauseFor(10s);
  EXPECT_TRUE(display.animations.empty());
  EXPECT_LE(host.waits() - waitsBefore, 2);
}

} // namespace
} // namespace hb
