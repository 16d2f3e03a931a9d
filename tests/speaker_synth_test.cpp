// The speaker's synthesis: the hit sound's six tones, timed by the real
// tone() on the headless console, placed on samples by the tone schedule and
// rendered by the square-wave synthesis, then measured from the samples.
#include "pc/speaker/square_synth.hpp"
#include "pc/speaker/tone_schedule.hpp"
#include "tests/support/audio_measure.hpp"
#include "tests/support/headless_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace hb {
namespace {

using pc::kSpeakerLevel;
using pc::SampleSegment;
using pc::SquareSynth;
using pc::ToneSchedule;
using platform::ToneSegment;

// The timeline the game's hit sound puts on the speaker.
std::vector<ToneSegment> hitTimeline() {
  testing::HeadlessConsole h;
  for (const auto &t : testing::kHitTones)
    h.console.tone(t.frequency, t.ticks);
  return h.audio.tones;
}

std::vector<double> render(pc::ToneSchedule &schedule, std::size_t count,
                           std::size_t chunk) {
  std::vector<double> out;
  std::vector<float> buffer(chunk);
  while (out.size() < count) {
    schedule.render(buffer);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  out.resize(count);
  return out;
}

class HitSound : public ::testing::TestWithParam<int> {};

TEST_P(HitSound, PitchLengthGapDcAndLevel) {
  const int rate = GetParam();
  const std::int64_t latency = rate / 100;
  const std::vector<ToneSegment> timeline = hitTimeline();
  ASSERT_EQ(timeline.size(), 6u);
  pc::ToneSchedule schedule(rate, latency);
  for (const ToneSegment &t : timeline)
    schedule.play(t, 0);
  const std::vector<double> x = render(schedule, rate * 3, 512);

  std::vector<double> nominal;
  for (const auto &t : testing::kHitTones)
    nominal.push_back(t.frequency);
  const testing::MeasuredSound m =
      testing::measureTones(x, rate, nominal, pc::kSpeakerLevel);
  ASSERT_EQ(m.problem, "");
  ASSERT_EQ(m.tones.size(), 6u);

  // Where the schedule put it, late by the low-pass's delay only.
  EXPECT_GE(m.start, static_cast<double>(latency));
  EXPECT_LT(m.start, static_cast<double>(latency) + 3);
  EXPECT_NEAR(m.tones[0].start, m.start, 0.5);
  // Each boundary where the tick counts put it, from cumulative time.
  const double samplesPerUnit = 2048.0 / 1193180 * rate;
  int units = 0;
  for (std::size_t s = 0; s < 6; ++s) {
    SCOPED_TRACE(::testing::Message() << "tone " << s);
    const testing::MeasuredTone &t = m.tones[s];
    EXPECT_NEAR(t.start - m.start, units * samplesPerUnit, 1.0);
    const int length = 32 * testing::kHitTones[s].ticks;
    const double measuredEnd = s + 1 < 6 ? m.tones[s + 1].start : m.end;
    EXPECT_NEAR(measuredEnd - t.start, length * samplesPerUnit, 2.0);
    units += length;
    const double pitch = testing::timerPitch(testing::kHitTones[s].frequency);
    EXPECT_NEAR(t.frequencyHz, pitch, 0.005 * pitch);
    EXPECT_LT(std::abs(t.mean), 0.1 * pc::kSpeakerLevel) << "DC";
    EXPECT_NEAR(20 * std::log10(t.rms), -10, 0.5) << "level";
  }
  EXPECT_NEAR(m.end - m.start, units * samplesPerUnit, 1.0);
  EXPECT_LE(m.longestQuiet, 3) << "a gap";
  // Before the first tone and once the filters have settled: true zero.
  for (std::int64_t k = 0; k + 1 < latency; ++k)
    ASSERT_EQ(x[static_cast<std::size_t>(k)], 0.0) << k;
  EXPECT_EQ(x.back(), 0.0);
  // The DC blocker leaves no offset over the whole sound and its tail.
  double sum = 0;
  for (const double v : x)
    sum += v;
  EXPECT_LT(std::abs(sum / static_cast<double>(x.size())),
            0.002 * pc::kSpeakerLevel);
}

INSTANTIATE_TEST_SUITE_P(Rates, HitSound, ::testing::Values(48000, 44100),
                         [](const auto &testCase) {
                           return std::to_string(testCase.param) + "Hz";
                         });

// The device asks for buffers of whatever size it likes: the samples must
// not depend on where one buffer ends and the next begins.
TEST(SquareSynth, RendersTheSameWhateverTheBufferSize) {
  const auto renderIn = [](std::size_t chunk) {
    pc::SquareSynth synth(48000);
    synth.add({100, 5000, 440});
    synth.add({5000, 9000, 1193180.0 / 4480});
    synth.add({9500, 12000, 37});
    std::vector<float> all, buffer(chunk);
    while (all.size() < 14000) {
      synth.render(buffer);
      all.insert(all.end(), buffer.begin(), buffer.end());
    }
    all.resize(14000);
    return all;
  };
  const std::vector<float> whole = renderIn(14000);
  EXPECT_EQ(renderIn(1), whole);
  EXPECT_EQ(renderIn(7), whole);
  EXPECT_EQ(renderIn(512), whole);
}

TEST(SquareSynth, CutEndsTheSoundingToneAndDropsLaterOnes) {
  pc::SquareSynth synth(48000);
  synth.add({0, 10000, 200});
  synth.add({10000, 20000, 300});
  std::vector<float> head(3000);
  synth.render(head);
  synth.cutFrom(4000);
  EXPECT_EQ(synth.queued(),
            (std::deque<pc::SampleSegment>{pc::SampleSegment{0, 4000, 200}}));
  std::vector<float> rest(1000);
  synth.render(rest);
  EXPECT_GT(std::abs(rest[500]), pc::kSpeakerLevel / 2)
      << "sounds up to the cut";
  std::vector<float> after(48000);
  synth.render(after);
  EXPECT_LT(std::abs(after[10]), 0.2 * pc::kSpeakerLevel) << "silent after it";
  EXPECT_TRUE(synth.idle());
  EXPECT_EQ(after.back(), 0.0f);
}

TEST(SquareSynth, ResetSilencesAtOnce) {
  pc::SquareSynth synth(48000);
  synth.add({0, 48000, 100});
  std::vector<float> buffer(1000);
  synth.render(buffer);
  synth.reset();
  synth.render(buffer);
  EXPECT_TRUE(synth.idle());
  for (const float v : buffer)
    ASSERT_EQ(v, 0.0f);
}

} // namespace
} // namespace hb
