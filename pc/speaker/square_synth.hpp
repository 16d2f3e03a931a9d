// The speaker's sound as samples: a band-limited square wave per tone,
// rendered from tone boundaries in exact sample positions, then a gentle
// low-pass and a DC blocker. Pure computation: no device, no clock, no
// locking, so it renders the same samples in a test as on the device.
#pragma once

#include "pc/speaker/tone.hpp"

#include <cstdint>
#include <deque>
#include <span>

namespace hb::pc {

// About -10 dBFS: the RMS (and the plateau) of the square wave.
inline constexpr double kSpeakerLevel = 0.31622776601683794;

// One tone in sample positions: it sounds on samples [start, end).
struct SampleSegment {
  std::int64_t start = 0;
  std::int64_t end = 0;
  double frequencyHz = 0;
  friend bool operator==(const SampleSegment &,
                         const SampleSegment &) = default;
};

class SquareSynth {
public:
  explicit SquareSynth(int sampleRate);

  int sampleRate() const { return sampleRate_; }
  // The position of the next sample render() produces.
  std::int64_t position() const { return position_; }
  // True when no tone is queued or sounding.
  bool idle() const;
  // The end of the last queued tone (position() when idle).
  std::int64_t queuedEnd() const;

  // Queue a tone. It may not start before position() nor before the end of
  // the tone queued last; a tone that starts where the last ends follows
  // with no gap. Empty tones are ignored.
  void add(const SampleSegment &segment);
  // Silence from sample `at` on (at >= position()): later tones are dropped
  // and a tone sounding across `at` ends there.
  void cutFrom(std::int64_t at);
  // Drop every tone and bring the filters to rest: output is zero at once.
  void reset();

  // Render the next out.size() samples, in [-1, 1].
  void render(std::span<float> out);

  // The tones still queued, for inspection.
  std::deque<SampleSegment> queued() const;

private:
  struct Tone {
    SampleSegment segment;
    double halfPeriod = 0; // samples between two edges
    double endLevel = 0;   // the wave's level just before `end`
    long edgeCount = 0;    // edges between start and end
    bool audible = false;
  };
  static Tone prepare(const SampleSegment &segment, int sampleRate);
  static double toneAt(const Tone &tone, std::int64_t n);
  double squareAt(std::int64_t n) const;
  double filter(double x);

  int sampleRate_;
  std::int64_t position_ = 0;
  std::deque<Tone> tones_;

  // Low-pass: second-order Butterworth (transposed direct form II).
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double lp1_ = 0, lp2_ = 0;
  // DC blocker: y = x - x1 + r * y1.
  double dcR_ = 0, dcX1_ = 0, dcY1_ = 0;
};

} // namespace hb::pc
