// The tone timeline in console time, placed on the sample timeline of a
// device. When a tone starts from silence the two clocks are anchored
// together (the sample now being heard, plus a fixed latency, stands for the
// tone's start); every boundary after that is the exact image of its console
// time through that one anchor, so chained tones meet on the same sample and
// nothing drifts.
#pragma once

#include "pc/speaker/square_synth.hpp"
#include "pc/speaker/tone.hpp"

#include <cstdint>
#include <span>

namespace hb::pc {

class ToneSchedule {
public:
  ToneSchedule(int sampleRate, std::int64_t latencySamples);

  // Add a tone. `playhead` is the sample position being heard about now;
  // it matters only when the timeline has run dry.
  void play(const ToneSegment &tone, std::int64_t playhead);
  // Silence from console time `at` on.
  void silence(Time at);
  // Drop everything at once; the next tone anchors afresh.
  void stop();

  void render(std::span<float> out) { synth_.render(out); }
  const SquareSynth &synth() const { return synth_; }
  // The sample position of console time t under the current anchor.
  std::int64_t toSample(Time t) const;

private:
  SquareSynth synth_;
  std::int64_t latency_;
  bool anchored_ = false;
  Time anchorTime_{};
  std::int64_t anchorSample_ = 0;
};

} // namespace hb::pc
