// The speaker's tone timeline in virtual time: what tone() waits for, what
// reaches the audio side, the argument errors and the break path.
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace hb {
namespace {

using platform::InputEvent;
using namespace std::chrono_literals;

// One unit is 1/32 of a clock tick of 65536 timer counts at 1193180 Hz.
std::chrono::duration<double, std::milli> unitsMs(double n) {
  return std::chrono::duration<double, std::milli>(n * 2048 * 1000 / 1193180);
}
double ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

TEST(Tone, SecondToneWaitsForTheFirstAndFollowsWithoutAGap) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  const Time t0 = c.now();
  c.tone(37, 3);
  EXPECT_EQ(c.now(), t0) << "the first tone returns at once";
  c.tone(70, 4);
  EXPECT_NEAR(ms(c.now() - t0), unitsMs(96).count(), 1e-3);
  EXPECT_NEAR(ms(c.now() - t0), 164.8, 0.05);

  const auto &tones = h.audio.tones;
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].start, t0);
  EXPECT_EQ(tones[1].start, tones[0].end) << "no gap";
  EXPECT_NEAR(ms(tones[1].end - tones[0].start), unitsMs(7 * 32).count(), 1e-3);
  EXPECT_NEAR(tones[0].frequencyHz, 1193180.0 / 32248, 1e-9);
  EXPECT_NEAR(tones[1].frequencyHz, 1193180.0 / 17045, 1e-9);
  // The second tone runs on by itself after tone() returned.
  EXPECT_EQ(c.speakerSilentAt(), tones[1].end);
}

// The timer counts 1193180 div f, the whole part: at 150 Hz and 267 Hz the
// quotient's fraction is above one half, so a rounded divisor would be one
// more.
TEST(Tone, PitchIsTheTimersRateOverTheWholeQuotient) {
  const struct {
    int hz;
    long divisor;
  } cases[] = {{150, 7954}, {267, 4468}, {37, 32248}, {100, 11931}};
  for (const auto &k : cases) {
    testing::HeadlessConsole h;
    h.console.tone(k.hz, 1);
    ASSERT_EQ(h.audio.tones.size(), 1u) << k.hz;
    EXPECT_DOUBLE_EQ(h.audio.tones[0].frequencyHz, 1193180.0 / k.divisor)
        << k.hz << " Hz";
  }
}

TEST(Tone, DurationBecomesUnitsRoundedHalvesUpAndCut) {
  struct Case {
    double ticks;
    int units; // 0: silence, nothing played
  };
  const Case cases[] = {
      {1.0, 32},           {1.5 / 32, 2},        {2.5 / 32, 3},
      {1.0 / 64, 1},       {0.49 / 32, 0},       {0.0, 0},
      {2047.96875, 65535}, {2047.984375, 65535}, {65535.99, 65535},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.ticks);
    testing::HeadlessConsole h;
    h.console.tone(100, k.ticks);
    if (k.units == 0) {
      EXPECT_TRUE(h.audio.tones.empty());
      continue;
    }
    ASSERT_EQ(h.audio.tones.size(), 1u);
    const auto &t = h.audio.tones[0];
    EXPECT_NEAR(ms(t.end - t.start), unitsMs(k.units).count(), 1e-3);
  }
}

TEST(Tone, ZeroDurationSilencesAtOnce) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  c.tone(100, 10);
  c.pauseFor(50ms);
  const Time cut = c.now();
  c.tone(100, 0);
  EXPECT_EQ(c.now(), cut) << "returns at once";
  ASSERT_FALSE(h.audio.silences.empty());
  EXPECT_EQ(h.audio.silences.back(), cut);
  ASSERT_EQ(h.audio.tones.size(), 1u);
  EXPECT_EQ(h.audio.tones[0].end, cut);
  // Nothing is sounding any more, so the next tone does not wait.
  c.tone(200, 1);
  EXPECT_EQ(c.now(), cut);
  ASSERT_EQ(h.audio.tones.size(), 2u);
  EXPECT_EQ(h.audio.tones[1].start, cut);
}

TEST(Tone, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  struct Case {
    int frequency;
    double ticks;
  };
  for (const Case k : {Case{36, 1}, Case{0, 1}, Case{100, 65536},
                       Case{37, 70000}, Case{100, -1}}) {
    SCOPED_TRACE(::testing::Message() << k.frequency << " Hz, " << k.ticks);
    testing::HeadlessConsole h;
    try {
      h.console.tone(k.frequency, k.ticks);
      ADD_FAILURE() << "tone returned";
    } catch (const ProgramEnd &end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(end.message.rfind("Illegal function call", 0), 0u)
          << end.message;
      EXPECT_EQ(h.rowText(2, 1, 21), "Illegal function call");
    }
    EXPECT_TRUE(h.audio.tones.empty());
  }
  testing::HeadlessConsole h;
  EXPECT_NO_THROW(h.console.tone(37, 65535.99));
}

TEST(Tone, BreakEndsTheProgramAfterTheWait) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  c.moveCursor(5, 10);
  c.writeText("hit");
  c.tone(37, 3);
  const Time firstEnd = h.audio.tones.at(0).end;
  h.host.at(c.now() + 30ms, InputEvent{InputEvent::Kind::breakKey, {}, 0});
  try {
    c.tone(70, 4);
    FAIL() << "tone returned";
  } catch (const ProgramEnd &end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.message, "*Break*");
  }
  EXPECT_EQ(c.now(), firstEnd) << "the break is taken after the wait";
  EXPECT_EQ(h.rowText(6, 1, 8), "*Break* ");
  EXPECT_EQ(h.audio.tones.size(), 1u) << "the second tone never sounds";
  // Then it ends as endProgram does: a line end, the cursor shown.
  EXPECT_EQ(c.cursorRow(), 7);
  EXPECT_EQ(c.cursorColumn(), 1);
  EXPECT_TRUE(c.cursorVisible());
  EXPECT_EQ(c.trapState(), Console::TrapState::off);
}

TEST(Tone, BreakIsTakenByOnlyOneOfReadKeyAndTone) {
  testing::HeadlessConsole h;
  Console &c = h.console;
  h.host.at(c.now(), InputEvent{InputEvent::Kind::breakKey, {}, 0});
  EXPECT_EQ(c.readKey(), std::string(1, '\x03'));
  EXPECT_NO_THROW(c.tone(100, 1));
}

} // namespace
} // namespace hb
