// The real program's sound in a real terminal: SDL's disk driver writes what
// the device is given to a file, which is measured like a recording.
#include "tests/support/audio_measure.hpp"
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;
using hb::testing::quote;
using hb::testing::readSamples;
using hb::testing::Screen;

// What the program asks the device for; the disk driver takes it as it is.
constexpr int kRate = 48000;

// The first sound of the recording up to the first silence of 40 ms or more
// after it (the blast after a hit's last tone leaves more than that before
// anything else can sound), with a little silence either side.
std::vector<double> firstSound(const std::vector<double> &x, double level) {
  std::size_t onset = 0;
  while (onset < x.size() && std::abs(x[onset]) < level / 4)
    ++onset;
  std::size_t end = onset;
  for (std::size_t quiet = 0; end < x.size() && quiet < kRate / 25; ++end)
    quiet = std::abs(x[end]) < level / 4 ? quiet + 1 : 0;
  const std::size_t from = onset > 200 ? onset - 200 : 0;
  return {x.begin() + static_cast<std::ptrdiff_t>(from),
          x.begin() + static_cast<std::ptrdiff_t>(end)};
}

bool exploding(const Screen &s) {
  return Pane::contains(s, "BOOM!") || Pane::contains(s, "boom!") ||
         Pane::contains(s, "B00M!");
}

// A hit in play, its six tones as the device got them: every boundary
// without a gap and every tone as long as its ticks.
TEST(ProgramSound, HitSoundHasNoGapAndEachToneItsLength) {
  REQUIRE_TMUX();
  char dir[] = "/tmp/hb-sound-XXXXXX";
  const std::string d = mkdtemp(dir);
  const std::string raw = d + "/out.raw";
  Pane pane(80, 25,
            "TERM=tmux-256color LANG=C.UTF-8 LC_ALL= SDL_AUDIODRIVER=disk "
            "SDL_DISKAUDIOFILE=" +
                quote(raw),
            "--pace 30");
  ASSERT_TRUE(pane.waitForText("Press any key to start"));
  pane.keys("x");
  ASSERT_TRUE(pane.waitForText("Do you wish to see instructions?[y/n]"));
  pane.keys("n");
  // Charges until one strikes.
  bool hit = false;
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       !hit && std::chrono::steady_clock::now() < end;) {
    pane.keys("Down");
    hit = pane.waitFor(exploding, 60ms);
    if (!hit && Pane::contains(pane.screen(), "PLAY AGAIN"))
      pane.keys("y");
  }
  ASSERT_TRUE(hit) << "no hit in a minute of charges";
  // The blast shows after the fifth tone; the sixth lasts 5 ticks.
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
  EXPECT_EQ(pane.status(), 128 + SIGTERM);

  const double level = 0.31622776601683794;
  const std::vector<double> x = firstSound(readSamples(raw), level);
  std::system(("rm -rf " + quote(d)).c_str());
  std::vector<double> nominal;
  for (const auto &t : hb::testing::kHitTones)
    nominal.push_back(t.frequency);
  const hb::testing::MeasuredSound m =
      hb::testing::measureTones(x, kRate, nominal, level);
  ASSERT_EQ(m.problem, "");
  EXPECT_LE(m.longestQuiet, kRate / 1000) << "a gap between two tones";
  const double samplesPerTick = 65536.0 / 1193180 * kRate;
  for (std::size_t s = 0; s < 6; ++s) {
    SCOPED_TRACE(::testing::Message() << "tone " << s + 1);
    const double end = s + 1 < 6 ? m.tones[s + 1].start : m.end;
    const double pitch =
        hb::testing::timerPitch(hb::testing::kHitTones[s].frequency);
    EXPECT_NEAR(end - m.tones[s].start,
                hb::testing::kHitTones[s].ticks * samplesPerTick,
                kRate / pitch / 2);
  }
}

} // namespace
