// The speaker's own WebAssembly module, run by the page's audio worklet on
// the browser's audio thread: the tone schedule and the square-wave
// synthesis of the desktop, behind a handful of C functions. Times come in
// as console nanoseconds (in a double, exact for over a hundred days).
#include "pc/speaker/tone_schedule.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

std::optional<hb::pc::ToneSchedule> schedule;
std::vector<float> samples;

hb::pc::Time consoleTime(double nanoseconds) {
  return hb::pc::Time{static_cast<std::int64_t>(nanoseconds)};
}

} // namespace

extern "C" {

// Start afresh at `sampleRate`; a tone from silence is heard
// `latencySamples` after the sample being rendered when it comes.
__attribute__((export_name("hb_speaker_open"))) void
hb_speaker_open(int sampleRate, int latencySamples) {
  schedule.emplace(sampleRate, latencySamples);
}

// A tone; `lateSamples` is how long it took to come since it was handed
// over (the audio thread woken from rest), so that a tone from silence is
// heard when it would have been had the thread been running.
__attribute__((export_name("hb_speaker_play"))) void
hb_speaker_play(double startNs, double endNs, double frequencyHz,
                double lateSamples) {
  if (!schedule)
    return;
  const auto late =
      static_cast<std::int64_t>(lateSamples > 0 ? lateSamples : 0);
  schedule->play({consoleTime(startNs), consoleTime(endNs), frequencyHz},
                 schedule->synth().position() - late);
}

__attribute__((export_name("hb_speaker_silence"))) void
hb_speaker_silence(double atNs) {
  if (schedule)
    schedule->silence(consoleTime(atNs));
}

__attribute__((export_name("hb_speaker_stop"))) void hb_speaker_stop() {
  if (schedule)
    schedule->stop();
}

// Render the next `count` samples; returns where they are in memory.
__attribute__((export_name("hb_speaker_render"))) float *
hb_speaker_render(int count) {
  samples.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  if (schedule)
    schedule->render(samples);
  else
    std::fill(samples.begin(), samples.end(), 0.0f);
  return samples.data();
}

// True when no tone is left to sound.
__attribute__((export_name("hb_speaker_idle"))) int hb_speaker_idle() {
  return !schedule || schedule->synth().idle() ? 1 : 0;
}

// How many samples have been rendered since the speaker was opened.
__attribute__((export_name("hb_speaker_position"))) double
hb_speaker_position() {
  return schedule ? static_cast<double>(schedule->synth().position()) : 0;
}
}
