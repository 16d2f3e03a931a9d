#include "pc/speaker/square_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hb::pc {

namespace {
constexpr double kLowPassHz = 4500;
constexpr double kDcBlockerHz = 2;
// Filter state below a third of the 16-bit step is inaudible: snapped to
// zero so that silence is exactly zero.
constexpr double kRest = 1e-5;

// Polynomial band-limited step residual: what a unit step at time 0 adds to
// the naive (instant) step at a sample d samples after it.
double stepResidual(double d) {
  if (d >= 0 && d < 1)
    return -(1 - d) * (1 - d) / 2;
  if (d < 0 && d > -1)
    return (1 + d) * (1 + d) / 2;
  return 0;
}
} // namespace

SquareSynth::SquareSynth(int sampleRate) : sampleRate_(sampleRate) {
  const double cutoff = std::min(kLowPassHz, 0.45 * sampleRate);
  const double w0 = 2 * std::numbers::pi * cutoff / sampleRate;
  const double q = std::numbers::sqrt2 / 2;
  const double alpha = std::sin(w0) / (2 * q);
  const double a0 = 1 + alpha;
  b0_ = (1 - std::cos(w0)) / 2 / a0;
  b1_ = (1 - std::cos(w0)) / a0;
  b2_ = b0_;
  a1_ = -2 * std::cos(w0) / a0;
  a2_ = (1 - alpha) / a0;
  dcR_ = std::exp(-2 * std::numbers::pi * kDcBlockerHz / sampleRate);
}

bool SquareSynth::idle() const {
  return tones_.empty() || tones_.back().segment.end < position_;
}

std::int64_t SquareSynth::queuedEnd() const {
  return idle() ? position_ : tones_.back().segment.end;
}

SquareSynth::Tone SquareSynth::prepare(const SampleSegment &segment,
                                       int sampleRate) {
  Tone tone{segment, 0, 0, 0, false};
  if (!(segment.frequencyHz > 0))
    return tone;
  tone.halfPeriod = sampleRate / (2 * segment.frequencyHz);
  // Above half the sample rate nothing can be heard: such a tone holds its
  // place on the timeline in silence.
  tone.audible = tone.halfPeriod >= 1;
  if (!tone.audible)
    return tone;
  // Edges k = 1, 2, ... at k * halfPeriod after the start, those before the
  // end only. Each is computed from the start, never by adding up periods.
  const double length = static_cast<double>(segment.end - segment.start);
  long k = static_cast<long>(std::floor(length / tone.halfPeriod));
  while (k > 0 && k * tone.halfPeriod >= length)
    --k;
  while ((k + 1) * tone.halfPeriod < length)
    ++k;
  tone.edgeCount = k;
  tone.endLevel = k % 2 == 0 ? kSpeakerLevel : -kSpeakerLevel;
  return tone;
}

// What one tone contributes to sample n: its level (+A from the start, the
// sign flipping at every edge, 0 from the end on), plus the band-limiting
// residuals of its start step, its edges and its end step.
double SquareSynth::toneAt(const Tone &tone, std::int64_t n) {
  const SampleSegment &s = tone.segment;
  if (!tone.audible || n < s.start || n > s.end)
    return 0;
  const double a = kSpeakerLevel;
  const double t = static_cast<double>(n - s.start);
  const double h = tone.halfPeriod;
  // Edges at or before t, counted with the same products that place them.
  long k = static_cast<long>(std::floor(t / h));
  while (k > 0 && k * h > t)
    --k;
  while ((k + 1) * h <= t)
    ++k;
  k = std::min(k, tone.edgeCount);
  double value = 0;
  if (n < s.end)
    value += k % 2 == 0 ? a : -a;
  if (n == s.start)
    value += a * stepResidual(0);
  if (n == s.end)
    value -= tone.endLevel * stepResidual(0);
  for (long e = std::max(1L, k - 1); e <= std::min(tone.edgeCount, k + 1);
       ++e) {
    const double height = e % 2 == 0 ? 2 * a : -2 * a;
    value += height * stepResidual(t - e * h);
  }
  return value;
}

double SquareSynth::squareAt(std::int64_t n) const {
  double value = 0;
  for (const Tone &tone : tones_) {
    if (tone.segment.start > n)
      break;
    value += toneAt(tone, n);
  }
  return value;
}

double SquareSynth::filter(double x) {
  const double low = b0_ * x + lp1_;
  lp1_ = b1_ * x - a1_ * low + lp2_;
  lp2_ = b2_ * x - a2_ * low;
  const double y = low - dcX1_ + dcR_ * dcY1_;
  dcX1_ = low;
  dcY1_ = y;
  if (x == 0 && std::abs(lp1_) < kRest && std::abs(lp2_) < kRest &&
      std::abs(dcX1_) < kRest && std::abs(dcY1_) < kRest) {
    lp1_ = lp2_ = dcX1_ = dcY1_ = 0;
    return 0;
  }
  return y;
}

void SquareSynth::add(const SampleSegment &segment) {
  SampleSegment s = segment;
  s.start = std::max(s.start, queuedEnd());
  if (s.end <= s.start)
    return;
  tones_.push_back(prepare(s, sampleRate_));
}

void SquareSynth::cutFrom(std::int64_t at) {
  at = std::max(at, position_);
  while (!tones_.empty() && tones_.back().segment.start >= at)
    tones_.pop_back();
  if (!tones_.empty() && tones_.back().segment.end > at) {
    SampleSegment s = tones_.back().segment;
    s.end = at;
    tones_.back() = prepare(s, sampleRate_);
  }
}

void SquareSynth::reset() {
  tones_.clear();
  lp1_ = lp2_ = dcX1_ = dcY1_ = 0;
}

void SquareSynth::render(std::span<float> out) {
  for (float &sample : out) {
    while (!tones_.empty() && tones_.front().segment.end < position_)
      tones_.pop_front();
    const double y = filter(squareAt(position_));
    sample = static_cast<float>(std::clamp(y, -1.0, 1.0));
    ++position_;
  }
}

std::deque<SampleSegment> SquareSynth::queued() const {
  std::deque<SampleSegment> segments;
  for (const Tone &tone : tones_)
    if (tone.segment.end >= position_)
      segments.push_back(tone.segment);
  return segments;
}

} // namespace hb::pc
