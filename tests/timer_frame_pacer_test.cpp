// The frame pacer's rules, on a made-up clock: how long a frame's write
// holds the next one, the one frame in flight, answers that come late or
// never.
#include "pc/timer/frame_pacer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using hb::pc::Duration;
using hb::pc::FramePacer;
using hb::pc::Time;

// A frame written from `begun` for `took`, ended with a status request
// when the pacer asks for one, as a display does it.
void writeFrame(hb::pc::FramePacer &pacer, Time begun, Duration took) {
  pacer.frameWritten(begun, begun + took);
  if (pacer.asking())
    pacer.requestSent(begun + took);
}

TEST(FramePacer, TheNextFrameWaitsThreeTimesTheWriteAndAtLeast16ms) {
  const struct {
    Duration took, interval;
  } cases[] = {{0ms, 16ms}, {5ms, 16ms}, {6ms, 18ms}, {40ms, 120ms}};
  for (const auto &k : cases) {
    hb::pc::FramePacer pacer;
    pacer.frameWritten(Time{1s}, Time{1s} + k.took);
    EXPECT_EQ(pacer.frameInterval(Time{1s} + k.took), k.interval)
        << "a write of " << k.took.count() << " ns";
  }
}

// A display that answers: the next frame waits for the answer however
// long it takes, and goes the moment it comes.
TEST(FramePacer, OneFrameInFlightHoweverLateTheAnswer) {
  hb::pc::FramePacer pacer;
  writeFrame(pacer, Time{1s}, 2ms);
  pacer.answerCame(); // this display answers
  writeFrame(pacer, Time{2s}, 2ms);
  ASSERT_EQ(pacer.owedAnswers(), 1);
  for (const Duration late : {20ms, 252ms, 2000ms, 29000ms}) {
    EXPECT_GT(pacer.frameInterval(Time{2s} + late), late + 2ms)
        << "the next frame went " << late.count() << " ns after the request";
  }
  pacer.answerCame();
  EXPECT_EQ(pacer.owedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{2s} + 9s), 16ms);
}

// Before any answer came, each request is waited for 250 ms; its answer is
// owed all the same, and an answer that comes late is taken for the
// oldest request: the next frame waits for the rest.
TEST(FramePacer, AnswersOwedAreCountedInTheOrderOfTheRequests) {
  hb::pc::FramePacer pacer;
  writeFrame(pacer, Time{1s}, 2ms);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 20ms), 2ms + 250ms);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 252ms), 16ms); // given up on
  writeFrame(pacer, Time{2s}, 2ms);
  EXPECT_EQ(pacer.owedAnswers(), 2);
  pacer.answerCame(); // the first frame's, late
  EXPECT_EQ(pacer.owedAnswers(), 1);
  EXPECT_GT(pacer.frameInterval(Time{2s} + 300ms), 300ms + 2ms)
      << "the second frame's answer is not awaited";
  pacer.answerCame();
  EXPECT_EQ(pacer.frameInterval(Time{2s} + 300ms), 16ms);
  // One that comes while nothing is owed counts for nothing.
  pacer.answerCame();
  EXPECT_EQ(pacer.owedAnswers(), 0);
  EXPECT_TRUE(pacer.asking());
}

TEST(FramePacer, AnswersAwaitedThirtySecondsAreTakenAsLost) {
  hb::pc::FramePacer pacer;
  writeFrame(pacer, Time{1s}, 1ms);
  pacer.answerCame();
  writeFrame(pacer, Time{2s}, 1ms);
  EXPECT_EQ(pacer.frameInterval(Time{2s} + 1ms + 30s), 16ms);
  EXPECT_EQ(pacer.owedAnswers(), 0);
  EXPECT_TRUE(pacer.asking());
}

TEST(FramePacer, ADisplayThatNeverAnswersIsPacedByTheWriteTimeAlone) {
  hb::pc::FramePacer pacer;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pacer.asking()) << "request " << i + 1;
    const Time begun = Time{1s} * (i + 1);
    writeFrame(pacer, begun, 1ms);
    EXPECT_EQ(pacer.frameInterval(begun + 1ms + 250ms), 16ms);
  }
  EXPECT_FALSE(pacer.asking());
  writeFrame(pacer, Time{10s}, 10ms);
  EXPECT_EQ(pacer.frameInterval(Time{10s} + 11ms), 30ms);
  // An answer after all: it is asked again, and the answers still owed
  // are waited for.
  pacer.answerCame();
  EXPECT_TRUE(pacer.asking());
  EXPECT_EQ(pacer.owedAnswers(), 2);
  EXPECT_GT(pacer.frameInterval(Time{10s} + 11ms), 1s);
}

TEST(FramePacer, StartingOverOwesNoAnswer) {
  hb::pc::FramePacer pacer;
  writeFrame(pacer, Time{1s}, 1ms);
  pacer.forgetRequests();
  EXPECT_EQ(pacer.owedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 2ms), 16ms);
}

} // namespace
