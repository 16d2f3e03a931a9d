#include "pc/speaker/tone_schedule.hpp"

#include <algorithm>

namespace hb::pc {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// t nanoseconds as samples, rounded to the nearest sample (halves away from
// zero), without overflow for any span a run can have.
std::int64_t nanosToSamples(std::int64_t t, std::int64_t rate) {
  const std::int64_t seconds = t / kNanosPerSecond;
  const std::int64_t rest = t % kNanosPerSecond * rate;
  const std::int64_t half =
      rest < 0 ? -kNanosPerSecond / 2 : kNanosPerSecond / 2;
  return seconds * rate + (rest + half) / kNanosPerSecond;
}
} // namespace

ToneSchedule::ToneSchedule(int sampleRate, std::int64_t latencySamples)
    : synth_(sampleRate), latency_(latencySamples) {}

std::int64_t ToneSchedule::toSample(Time t) const {
  return anchorSample_ +
         nanosToSamples((t - anchorTime_).count(), synth_.sampleRate());
}

// A tone from silence is heard whole, from the playhead plus the latency,
// however late the call came; the tones chained to it keep its anchor.
void ToneSchedule::play(const ToneSegment &tone, std::int64_t playhead) {
  if (!anchored_ || synth_.idle()) {
    anchorTime_ = tone.start;
    anchorSample_ = std::max(playhead + latency_, synth_.position());
    anchored_ = true;
  }
  synth_.add(SampleSegment{std::max(toSample(tone.start), synth_.position()),
                           toSample(tone.end), tone.frequencyHz});
}

void ToneSchedule::silence(Time at) {
  if (anchored_)
    synth_.cutFrom(toSample(at));
}

void ToneSchedule::stop() {
  synth_.reset();
  anchored_ = false;
}

} // namespace hb::pc
