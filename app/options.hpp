// The command line.
#pragma once

#include "replay/run_moment.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb {

struct Options {
  bool help = false;
  bool version = false;
  bool mono = false;
  bool mute = false;
  std::optional<std::chrono::milliseconds> pace; // the destroyer step period
  std::string record; // --record FILE: write the run's replay there
  bool force = false; // --force: an existing replay file may be overwritten
  std::string replay; // --replay FILE: play a recorded run back
  bool check = false; // --check: check the replay headless instead
  std::string share;  // --share FILE: print the replay link for FILE
  std::string gif;    // --gif FILE: the replay as an animated GIF
  bool gifFourByThree = false;       // --gif-scale 4:3
  std::optional<RunMoment> from, to; // --from, --to: a span of it
  // Where the game is shown: the terminal when standard input and output
  // are one, else a window when there is a display; or as asked.
  enum class Output { automatic, window, terminal };
  Output output = Output::automatic;
  bool squarePixels = false; // the window's 720 x 400 unstretched
  bool scores = false;       // --scores: print the tables of best scores
  bool noScores = false;     // --no-scores: keep no scores, write nothing
  // --challenge CODE: the game every player of the code gets; --daily:
  // today's code (UTC).
  std::optional<std::uint32_t> challenge;
  bool daily = false;
  // --submit WHAT: a replay file, a link or best:N sent to a score board;
  // --board URL names the board, --name NAME the player.
  std::string submit;
  std::string board;
  std::string name;
};

struct OptionsResult {
  Options options;
  std::string error; // empty when the command line is good
  // An option or argument the program does not take: a line pointing to
  // --help follows the error. A bad value or combination is the error's
  // one line alone.
  bool suggestHelp = false;
};

// `noColor` is whether NO_COLOR is set in the environment.
OptionsResult parseOptions(const std::vector<std::string> &args, bool noColor);
std::string usageText();
std::string versionText();

} // namespace hb
