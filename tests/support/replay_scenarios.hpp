// Whole runs of the real program on the headless console, played by a
// scripted player and recorded as a replay, with what happened in them as
// seen from outside. The round-trip tests check them; tests/tools/make_replays
// writes the kept ones in tests/data/replays.
#pragma once

#include "app/version.hpp"
#include "game/game_context.hpp"
#include "platform/headless/headless.hpp"
#include "replay/replay_host.hpp"
#include "replay/replay_runs.hpp"
#include "screens/top_level.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hb::testing {

using namespace std::chrono_literals;

// How the player drops charges in a game.
enum class Aim {
  none,         // never
  everyWait,    // at every wait of the program, hit effects too
  atSubmarines, // between steps, when a charge dropped now should hit
};

struct Scenario {
  std::string name;
  platform::WallTime clock{9, 30, 17, 0};
  Duration pace{109'850'664};
  // One entry per game: "y" answers each end-of-game question but the last.
  std::vector<Aim> games{Aim::none};
  // The "y" is typed during the game, before the question comes.
  bool typeAnswersAhead = false;
  // Ctrl-C between these two steps of the first game (0: never), and a
  // second one this long after it (0: none).
  int breakAfterStep = 0;
  Duration secondBreakAfter{0};
  // Between these two steps of the first game (0: never): a resize, a
  // suspend, and the Pause key, with a "z" three seconds later that ends
  // the pause.
  int interruptAfterStep = 0;
  // The replay format whose rules the game is played by: the kept replays
  // of format 1 were recorded before a press between two steps was served
  // there, and are made again as they were.
  int formatVersion = 1;
  // The challenge's code the game is seeded with (format 3 and later).
  std::optional<std::uint32_t> challenge = std::nullopt;
  // How long the title runs before its key comes.
  Duration titleKeyAt{0};
};

// What a run held.
struct RunFacts {
  std::array<int, 5> struck{}; // per submarine 1 to 4
  int towerHits = 0;
  int overlapStrikes = 0; // two submarines side by side on a row at once
  int servedInEffect = 0; // charges dropped while a hit effect ran
  int highestPass = 0;
  bool lateDrift = false;    // a submarine drifted in pass 5 or later
  std::vector<int> scores;   // each game's, at its end-of-game line
  int answersAtQuestion = 0; // answers typed while the question stood
  int mostDropsInOneGap = 0; // charges dropped between two steps
};

struct Recording {
  Replay replay;
  RunFacts facts;
};

namespace detail {

class CountingAudio final : public platform::Audio {
public:
  void play(const platform::ToneSegment &) override { ++tones; }
  void silence(Time) override {}
  long tones = 0;
};

// Takes the checkpoints and notes the facts of the run.
class Watcher final : public GameObserver {
public:
  Watcher(GameContext &p, CheckpointSink &sink)
      : p_(p), checkpoints_(p, sink) {}

  void stepEnded() override {
    checkpoints_.stepEnded();
    ++steps;
    const GameState &g = p_.state;
    facts.highestPass = std::max<int>(facts.highestPass, g.pass);
    if (!fresh_)
      noteStep(g);
    fresh_ = false;
    for (int k = 1; k <= 4; ++k)
      last_[k] = {g.subRow[k], g.subCol[k]};
    lastScore_ = g.score;
  }

  void endOfGameShown() override {
    const bool first = checkpoints_.inGame();
    checkpoints_.endOfGameShown();
    if (!first)
      return;
    facts.scores.push_back(p_.state.score);
    atQuestion = true;
    fresh_ = true;
  }

  RunFacts facts;
  long steps = 0;
  bool atQuestion = false;

private:
  struct Place {
    int row = 0, col = 0;
  };

  // A submarine that is not where its own move takes it was struck.
  void noteStep(const GameState &g) {
    int struckRows = 0;
    std::vector<int> struckNow;
    for (int k = 1; k <= 4; ++k) {
      int col = last_[k].col;
      if (k > 1)
        col = col + 1 > g.subMaxCol ? 1 : col + 1;
      const int rowMove = std::abs(g.subRow[k] - last_[k].row);
      if (g.subCol[k] != col || rowMove > 1) {
        ++facts.struck[k];
        struckRows += last_[k].row;
        struckNow.push_back(k);
      } else if (rowMove == 1 && g.pass >= 5) {
        facts.lateDrift = true;
      }
    }
    if (g.score - lastScore_ > struckRows)
      ++facts.towerHits;
    for (std::size_t a = 0; a < struckNow.size(); ++a)
      for (std::size_t b = a + 1; b < struckNow.size(); ++b) {
        const Place &x = last_[struckNow[a]], &y = last_[struckNow[b]];
        if (x.row == y.row && std::abs(x.col - y.col) < kSubWidth)
          ++facts.overlapStrikes;
      }
  }

  GameContext &p_;
  CheckpointTaker checkpoints_;
  std::array<Place, 5> last_{};
  int lastScore_ = 0;
  bool fresh_ = true;
};

// A charge dropped now starts on row 2 under the destroyer and sinks a row
// every second step: it meets row r some 2 (r - 2) steps later, when a
// moving submarine has gone as many columns right.
inline bool aimed(const GameState &g) {
  const int x = g.shipCol;
  for (int k = 1; k <= 4; ++k) {
    const int travel = k == 1 ? 0 : 2 * (g.subRow[k] - 2);
    const int left = g.subCol[k] + travel;
    if (left + 1 <= x && x <= left + kSubWidth - 2)
      return true;
  }
  return false;
}

} // namespace detail

// Plays the scenario through the real program's flow and records it.
inline Recording record(const Scenario &s) {
  platform::HeadlessHost headless(s.clock);
  headless.idleLimit = std::chrono::hours(24);
  RecordingHost recorder(headless);
  platform::RecordingDisplay display;
  detail::CountingAudio audio;
  Console console(recorder, display, audio);
  Pacing pacing;
  pacing.stepPeriod = s.pace;
  pacing.pressesServedBetweenSteps = s.formatVersion >= 2;
  GameContext p(console, pacing);
  p.challenge = s.challenge;
  recorder.setChallenge(s.challenge);
  detail::Watcher watcher(p, recorder);
  p.observer = &watcher;

  headless.typeAt(s.titleKeyAt,
                  "x"); // ends the title (at once: its first step)
  headless.typeAt(s.titleKeyAt + 2s, "n"); // no instructions
  std::size_t game = 0;
  bool typedAhead = false;
  long lastSteps = 0, stepTones = 0;
  int lastFree = 4, dropsInGap = 0;
  std::uint64_t lastPoint = 0;
  headless.onWait = [&](Time t) {
    // Once a wait: the host calls this at every turn of the wait's loop.
    if (console.inputPoints() == lastPoint)
      return;
    lastPoint = console.inputPoints();
    const GameState &g = p.state;
    if (watcher.atQuestion) {
      watcher.atQuestion = false;
      const bool more = game + 1 < s.games.size();
      if (!(more && s.typeAnswersAhead)) {
        headless.typeAt(t, more ? "y" : "n");
        ++watcher.facts.answersAtQuestion;
      }
      ++game;
      typedAhead = false;
      return;
    }
    if (watcher.steps == 0 || game >= s.games.size())
      return;
    const bool betweenSteps = watcher.steps != lastSteps;
    if (betweenSteps) {
      lastSteps = watcher.steps;
      stepTones = audio.tones;
      dropsInGap = 0;
    } else if (audio.tones > stepTones && g.freeCharges < lastFree) {
      ++watcher.facts.servedInEffect;
    } else if (g.freeCharges < lastFree) {
      watcher.facts.mostDropsInOneGap =
          std::max(watcher.facts.mostDropsInOneGap, ++dropsInGap);
    }
    lastFree = g.freeCharges;
    if (s.typeAnswersAhead && !typedAhead && game + 1 < s.games.size() &&
        g.pass == 2) {
      headless.typeAt(t, "y");
      typedAhead = true;
    }
    if (game == 0 && betweenSteps && watcher.steps == s.breakAfterStep) {
      headless.at(t, {platform::InputEvent::Kind::breakKey, {}, 0});
      if (s.secondBreakAfter > Duration{0})
        headless.at(t + s.secondBreakAfter,
                    {platform::InputEvent::Kind::breakKey, {}, 0});
    }
    const Aim aim = s.games[game];
    const bool drop =
        g.freeCharges > 0 &&
        (aim == Aim::everyWait ||
         (aim == Aim::atSubmarines && betweenSteps && detail::aimed(g)));
    if (drop)
      headless.pressAt(t, platform::kDownArrow);
    // After the press: a key after the Pause key would end the pause.
    if (game == 0 && betweenSteps && watcher.steps == s.interruptAfterStep) {
      headless.at(t, {platform::InputEvent::Kind::resized, {}, 0});
      headless.at(t, {platform::InputEvent::Kind::suspend, {}, 0});
      headless.at(t, {platform::InputEvent::Kind::pauseKey, {}, 0});
      headless.typeAt(t + 3s, "z");
    }
  };

  ProgramEnd end;
  try {
    runProgram(p);
  } catch (const ProgramEnd &e) {
    end = e;
  }
  return {recorder.finish(runEndOf(end, recorder.handedClosed()), kVersion,
                          s.pace, s.formatVersion),
          watcher.facts};
}

// The scripted games the kept replays and the round-trip tests play; the
// clock and the aim of each were chosen so that the run holds what its name
// says (the round-trip tests check that it does).
inline std::vector<Scenario> scenarios() {
  const Duration twoTicks{109'850'664};
  return {
      {"scoreless", {9, 30, 17, 0}, twoTicks, {Aim::none}, false, 0},
      {"every-submarine-and-towers",
       {10, 0, 15, 0},
       twoTicks,
       {Aim::everyWait},
       false,
       0},
      {"overlapping-submarines",
       {10, 0, 14, 0},
       twoTicks,
       {Aim::atSubmarines},
       false,
       0},
      {"bonus-passes-and-drift",
       {10, 0, 4, 0},
       Duration{50'000'000},
       {Aim::atSubmarines},
       false,
       0},
      {"two-games-typed-ahead",
       {21, 5, 42, 0},
       twoTicks,
       {Aim::everyWait, Aim::atSubmarines},
       true,
       0},
      {"break", {12, 0, 30, 0}, twoTicks, {Aim::everyWait}, false, 90},
      {"double-break",
       {12, 0, 31, 0},
       twoTicks,
       {Aim::none},
       false,
       40,
       std::chrono::milliseconds(300)},
      // A press at every wait, served as it comes: the slots fill between
      // two steps.
      {"quick-presses",
       {11, 20, 5, 0},
       twoTicks,
       {Aim::everyWait},
       false,
       0,
       Duration{0},
       0,
       2},
      // A challenge's game: seeded by its code, not the clock.
      {"challenge",
       {14, 45, 33, 0},
       twoTicks,
       {Aim::atSubmarines},
       false,
       0,
       Duration{0},
       0,
       3,
       0x3fa2c1},
  };
}

// The scripted game of that name.
inline Scenario scenario(const std::string &name) {
  for (const Scenario &s : scenarios())
    if (s.name == name)
      return s;
  throw std::invalid_argument("no scripted game named " + name);
}

} // namespace hb::testing
