// Placing console-time tones on a device's samples: the anchor taken when a
// tone starts from silence, exact chaining, cuts and stops.
#include "pc/speaker/tone_schedule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <vector>

namespace hb {
namespace {

using hb::pc::SampleSegment;
using hb::pc::ToneSchedule;
using pc::Time;
using pc::ToneSegment;
using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr std::int64_t kLatency = 960; // 20 ms

ToneSegment toneMs(Time start, std::chrono::microseconds length, double hz) {
  return ToneSegment{start, start + length, hz};
}

void renderSamples(hb::pc::ToneSchedule &s, std::size_t n) {
  std::vector<float> buffer(n);
  s.render(buffer);
}

TEST(ToneSchedule, ToneFromSilenceStartsAFixedLatencyAfterThePlayhead) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  renderSamples(s, 5000);
  const Time now = 7s;
  s.play(toneMs(now, 100ms, 440), 4800);
  EXPECT_EQ(s.synth().queued(),
            (std::deque<hb::pc::SampleSegment>{
                {4800 + kLatency, 4800 + kLatency + 4800, 440}}));
}

TEST(ToneSchedule, ChainedToneFollowsOnTheExactEndSample) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  // Lengths that are not whole numbers of samples.
  const Time t0 = 1s;
  const ToneSegment first{t0, t0 + 164'782'346ns, 37};
  const ToneSegment second{first.end, first.end + 219'709'793ns, 70};
  s.play(first, 0);
  renderSamples(s, 7000);
  // While the first still sounds, the playhead does not move the anchor.
  s.play(second, 123456);
  const auto q = s.synth().queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].start, q[0].end);
  EXPECT_EQ(q[0].start, kLatency);
  // Boundaries from cumulative console time, each to the nearest sample:
  // 164.782346 ms is 7909.55 samples, 384.492139 ms is 18455.62.
  EXPECT_EQ(q[0].end, kLatency + 7910);
  EXPECT_EQ(q[1].end, kLatency + 18456);
}

TEST(ToneSchedule, GapInConsoleTimeIsKeptAndNeverOverlaps) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  s.play(toneMs(0s, 50ms, 100), 0);
  s.play(toneMs(60ms, 50ms, 200), 0);
  const auto q = s.synth().queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].start - q[0].end, 480);
}

TEST(ToneSchedule, ToneAfterTheTimelineRanDryAnchorsAfreshAndSoundsWhole) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  const ToneSegment first = toneMs(0s, 10ms, 100);
  s.play(first, 0);
  renderSamples(s, 10000); // well past its end
  // Chained in console time, but the game's wait overran: the device has
  // gone past the end of the first tone, so this one starts from silence,
  // not in the past, and keeps its length.
  s.play(toneMs(first.end, 200ms, 200), 9500);
  const auto q = s.synth().queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].start, 9500 + kLatency);
  EXPECT_EQ(q[0].end - q[0].start, 200 * 48);
}

TEST(ToneSchedule, SilenceCutsAtTheMappedSample) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  s.play(toneMs(0s, 100ms, 100), 0);
  s.play(toneMs(100ms, 100ms, 200), 0);
  s.silence(30ms);
  EXPECT_EQ(s.synth().queued(), (std::deque<hb::pc::SampleSegment>{
                                    {kLatency, kLatency + 1440, 100}}));
}

TEST(ToneSchedule, StopDropsEverythingAndTheNextToneAnchorsAgain) {
  hb::pc::ToneSchedule s(kRate, kLatency);
  s.play(toneMs(0s, 1s, 100), 0);
  renderSamples(s, 2000);
  s.stop();
  EXPECT_TRUE(s.synth().idle());
  std::vector<float> buffer(100);
  s.render(buffer);
  for (const float v : buffer)
    ASSERT_EQ(v, 0.0f);
  s.play(toneMs(5s, 10ms, 100), 2100);
  ASSERT_EQ(s.synth().queued().size(), 1u);
  EXPECT_EQ(s.synth().queued()[0].start, 2100 + kLatency);
}

} // namespace
} // namespace hb
