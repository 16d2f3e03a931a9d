// A recorded run as an animated GIF: played headless in virtual time, each
// picture drawn by the window's text renderer and held for as long as the
// game held it, over the whole run or a span of it.
#pragma once

#include "replay/replay_file.hpp"
#include "replay/run_moment.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace hb {

struct GifRequest {
  std::string path;
  bool force = false;       // an existing file may be replaced
  bool fourByThree = false; // 720 x 540, the PC monitor's shape
  // The destroyer's step period, as --pace gives it; else the replay's.
  std::optional<std::chrono::milliseconds> pace;
  std::optional<RunMoment> from, to;
};

struct GifResult {
  std::string error;     // one line; empty when the file was written
  bool diverged = false; // the error is where the replay parted
  // Where the recorded run crashed, when it did: the GIF shows it up to
  // there.
  std::string crash;
  long frames = 0;
  std::chrono::nanoseconds shown{0}; // the animation's length
};

// The run as the program plays it again. The file is written in full or
// not at all: an existing one stays as it was when anything fails.
GifResult writeReplayGif(const Replay &replay, const GifRequest &request);
// The same, an entry at a time from a replay's text.
GifResult writeReplayGif(ReplayCursor &replay, const GifRequest &request);

} // namespace hb
