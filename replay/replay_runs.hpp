// Recording a run and playing one back, around the game's own flow: the
// screens to compare at, how a run ended, the file a recording goes to, and
// the headless check of a recorded run.
#pragma once

#include "game/game_context.hpp"
#include "platform/headless/headless.hpp"
#include "replay/replay_host.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hb {

// Hands the recorder or the replay the screen at the end of every pass and
// at every end-of-game line.
class CheckpointTaker final : public GameObserver {
public:
  CheckpointTaker(GameContext &p, CheckpointSink &sink) : p_(p), sink_(sink) {}

  void stepEnded() override;
  void endOfGameShown() override;

  // Whether a game has begun and not reached its end-of-game line.
  bool inGame() const { return inGame_; }
  // Called after each end-of-game checkpoint.
  std::function<void(const Checkpoint &)> onGameOver;

private:
  GameContext &p_;
  CheckpointSink &sink_;
  bool inGame_ = false;
};

// The pace a recorded run is played at, and the rules of its format's
// version: whether a press between two steps is served then.
Pacing replayPacing(const Replay &header);

// How the program's end reads in a replay; `terminalClosed` is whether the
// host said the terminal went away.
RunEnd runEndOf(const ProgramEnd &end, bool terminalClosed);

// A replay file's text, read whole (up to one byte past the largest
// replay); the error names the file.
std::optional<std::string> readReplayText(const std::string &path,
                                          std::string &error);
// Reads and parses a replay file; the error names the file and the line.
std::optional<Replay> readReplayFile(const std::string &path,
                                     std::string &error);

// The divergence's message, and where it names a row, that row as the
// replay shows it (`cells`: the screen when it parted).
std::string describeDivergence(const ReplayDivergence &divergence,
                               const Cells &cells);

// The line that says a replay came to where its recorded run crashed.
std::string crashLine(const ReplayCrashReached &crash);

// However far ahead the next entry stands, a replay run headless ends:
// when a day of play on the virtual clock passes without the replay coming
// to it, `host` gives up (ReplayDivergence), for the recording was not made
// by this game. Takes the headless host's onWait.
void giveUpWhenNoEntryComes(platform::HeadlessHost &headless, ReplayHost &host);

// The recorded run played again by the program on the headless console in
// virtual time. Each game's line ("game 1: score 40, high score 40, screen
// ...") goes to gameLines; the result is empty when every checkpoint and the
// end matched (or, for a run that crashed, everything up to the crash:
// crashLine() follows the game lines), else the first divergence.
std::string checkReplay(const Replay &replay,
                        std::vector<std::string> &gameLines);
// The same, an entry at a time from the replay's text.
std::string checkReplay(ReplayCursor &replay,
                        std::vector<std::string> &gameLines);

} // namespace hb
