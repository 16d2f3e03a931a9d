// The frame pacer's rules, on a made-up clock: how long a frame's write
// holds the next one, the one frame in flight, answers that come late or
// never.
#include "console/platform/shared/frame_pacer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using hb::platform::Duration;
using hb::platform::FramePacer;
using hb::platform::Time;

// A frame written from `begun` for `took`, ended with a status request
// when the pacer asks for one, as a display does it.
void writeFrame(FramePacer &pacer, Time begun, Duration took) {
  pacer.frameWritten(begun, begun + took);
  if (pacer.asking())
    pacer.requestSent(begun + took);
}

TEST(FramePacer, TheNextFrameWaitsThreeTimesTheWriteAndAtLeast16ms) {
  const struct {
    Duration took, interval;
  } cases[] = {{0ms, 16ms}, {5ms, 16ms}, {6ms, 18ms}, {40ms, 120ms}};
  for (const auto &k : cases) {
    FramePacer pacer;
    pacer.frameWritten(Time{1s}, Time{1s} + k.took);
    EXPECT_EQ(pacer.frameInterval(Time{1s} + k.took), k.interval)
        << "a write of " << k.took.count() << " ns";
  }
}

TEST(FramePacer, OneFrameInFlightUntilItsAnswerComes) {
  FramePacer pacer;
  writeFrame(pacer, Time{1s}, 2ms);
  ASSERT_EQ(pacer.awaitedAnswers(), 1);
  // Unanswered, the next frame may go 250 ms after the request, however
  // often the display asks.
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 20ms), 2ms + 250ms);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 200ms), 2ms + 250ms);
  // The answer frees it: the write time alone paces again.
  pacer.answerCame();
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 21ms), 16ms);
}

TEST(FramePacer, AnAnswerLaterThan250msIsGivenUpOnAndCountsForTheNext) {
  FramePacer pacer;
  writeFrame(pacer, Time{1s}, 2ms);
  pacer.answerCame(); // this display answers
  writeFrame(pacer, Time{2s}, 2ms);
  // 250 ms after the request: given up on, the next frame goes.
  EXPECT_EQ(pacer.frameInterval(Time{2s} + 252ms), 16ms);
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  // A late answer then is taken for the next frame's.
  writeFrame(pacer, Time{3s}, 2ms);
  pacer.answerCame();
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{3s} + 3ms), 16ms);
  // One that comes while nothing is awaited is dropped.
  pacer.answerCame();
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  EXPECT_TRUE(pacer.asking());
}

TEST(FramePacer, ADisplayThatNeverAnswersIsAskedThreeTimesOnly) {
  FramePacer pacer;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pacer.asking()) << "request " << i + 1;
    const Time begun = Time{1s} * (i + 1);
    writeFrame(pacer, begun, 1ms);
    EXPECT_EQ(pacer.frameInterval(begun + 1ms + 250ms), 16ms);
  }
  EXPECT_FALSE(pacer.asking());
  writeFrame(pacer, Time{10s}, 1ms);
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{10s} + 2ms), 16ms);
}

TEST(FramePacer, ADisplayThatAnsweredOnceIsAlwaysAskedAgain) {
  FramePacer pacer;
  writeFrame(pacer, Time{1s}, 1ms);
  pacer.answerCame();
  for (int i = 2; i < 8; ++i) {
    const Time begun = Time{1s} * i;
    writeFrame(pacer, begun, 1ms);
    EXPECT_EQ(pacer.frameInterval(begun + 1ms + 250ms), 16ms);
  }
  EXPECT_TRUE(pacer.asking());
}

TEST(FramePacer, StartingOverAwaitsNoAnswer) {
  FramePacer pacer;
  writeFrame(pacer, Time{1s}, 1ms);
  pacer.forgetRequests();
  EXPECT_EQ(pacer.awaitedAnswers(), 0);
  EXPECT_EQ(pacer.frameInterval(Time{1s} + 2ms), 16ms);
}

} // namespace
