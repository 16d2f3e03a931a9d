// Whole runs recorded on the headless console and checked again from their
// replay file: every checkpoint and the end must come back, and a replay
// that is changed must part from its recording where it was changed.
#include "platform/headless/headless.hpp"
#include "replay/program_run.hpp"
#include "tests/support/replay_scenarios.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <string>

namespace {

using hb::Checkpoint;
using hb::Replay;
using hb::ReplayEntry;
using hb::RunEnd;
using hb::testing::Aim;
using hb::testing::record;
using hb::testing::RunFacts;
using hb::testing::Scenario;
using namespace std::chrono_literals;

// The text a check reads: written and parsed again, as a file would be.
Replay throughFile(const Replay &replay) {
  const auto parsed = hb::parseReplay(writeReplay(replay));
  EXPECT_EQ(parsed.error, "");
  return parsed.replay.value_or(Replay{});
}

RunEnd endOf(const Replay &replay) {
  return std::get<RunEnd>(replay.entries.back().what);
}

std::vector<Checkpoint> checkpointsOf(const Replay &replay) {
  std::vector<Checkpoint> out;
  for (const ReplayEntry &e : replay.entries)
    if (const auto *c = std::get_if<Checkpoint>(&e.what))
      out.push_back(*c);
  return out;
}

// What each scripted game must hold, so that a change to the game that
// makes a script miss its situation shows here and not as a quietly
// weaker test.
const std::map<std::string,
               std::function<void(const RunFacts &, const Replay &)>> &
situations() {
  static const std::map<std::string,
                        std::function<void(const RunFacts &, const Replay &)>>
      table = {
          {"scoreless",
           [](const RunFacts &f, const Replay &) {
             EXPECT_EQ(f.scores, std::vector<int>{0});
           }},
          {"every-submarine-and-towers",
           [](const RunFacts &f, const Replay &) {
             for (int k = 1; k <= 4; ++k)
               EXPECT_GT(f.struck[k], 0) << "submarine " << k;
             EXPECT_GT(f.towerHits, 0);
             EXPECT_GT(f.servedInEffect, 0) << "no press inside an effect";
           }},
          {"overlapping-submarines",
           [](const RunFacts &f, const Replay &) {
             EXPECT_GT(f.overlapStrikes, 0);
           }},
          {"bonus-passes-and-drift",
           [](const RunFacts &f, const Replay &) {
             EXPECT_GE(f.highestPass, 5);
             EXPECT_TRUE(f.lateDrift);
           }},
          {"two-games-typed-ahead",
           [](const RunFacts &f, const Replay &r) {
             ASSERT_EQ(f.scores.size(), 2u);
             // Only the last "n" was typed at a question.
             EXPECT_EQ(f.answersAtQuestion, 1);
             const auto checkpoints = checkpointsOf(r);
             EXPECT_EQ(checkpoints.back().highScore,
                       std::max(f.scores[0], f.scores[1]));
           }},
          {"break",
           [](const RunFacts &, const Replay &r) {
             EXPECT_EQ(endOf(r).kind, RunEnd::Kind::breakKey);
           }},
          {"quick-presses",
           [](const RunFacts &f, const Replay &r) {
             EXPECT_EQ(r.formatVersion, 2);
             EXPECT_GE(f.mostDropsInOneGap, 2) << "no two drops between steps";
             EXPECT_GT(f.scores.at(0), 0);
           }},
          {"challenge",
           [](const RunFacts &f, const Replay &r) {
             EXPECT_EQ(r.formatVersion, 3);
             EXPECT_TRUE(r.challenge);
             EXPECT_FALSE(r.seed);
             EXPECT_GT(f.scores.at(0), 0);
           }},
          {"double-break",
           [](const RunFacts &f, const Replay &r) {
             // Ended in play, with no hit to take the first break.
             EXPECT_TRUE(f.scores.empty());
             EXPECT_EQ(f.struck, (std::array<int, 5>{}));
             EXPECT_EQ(endOf(r).kind, RunEnd::Kind::breakKey);
           }},
      };
  return table;
}

TEST(ReplayRoundTrip, EveryScriptedGameChecksAsRecorded) {
  for (const Scenario &s : hb::testing::scenarios()) {
    SCOPED_TRACE(s.name);
    const auto run = record(s);
    ASSERT_TRUE(situations().contains(s.name));
    situations().at(s.name)(run.facts, run.replay);
    std::vector<std::string> games;
    EXPECT_EQ(hb::checkReplay(throughFile(run.replay), games), "");
    // One line per game, its score and the run's best as it stood.
    ASSERT_EQ(games.size(), std::max<std::size_t>(run.facts.scores.size(), 1));
    for (std::size_t i = 0; i < run.facts.scores.size(); ++i)
      EXPECT_TRUE(games[i].starts_with(
          "game " + std::to_string(i + 1) + ": score " +
          std::to_string(run.facts.scores[i]) + ", high score "))
          << games[i];
  }
}

TEST(ReplayRoundTrip, CheckpointsStandAtEveryPassEndAndEveryEndOfGameLine) {
  const auto run = record(hb::testing::scenario("two-games-typed-ahead"));
  std::vector<std::string> kinds;
  for (const Checkpoint &c : checkpointsOf(run.replay))
    kinds.push_back(c.kind == Checkpoint::Kind::passEnd
                        ? "pass " + std::to_string(c.pass)
                        : "over");
  // Each game: passes 1, 2, ... in order, then its end-of-game line.
  int nextPass = 1, games = 0;
  for (const std::string &k : kinds) {
    if (k == "over") {
      EXPECT_GE(nextPass, 5) << "a game ended before its fourth pass";
      nextPass = 1;
      ++games;
    } else {
      EXPECT_EQ(k, "pass " + std::to_string(nextPass++));
    }
  }
  EXPECT_EQ(games, 2);
}

// A resize, a suspend and a pause leave no trace: none of them is
// recorded, nor the key that ends the pause, and the run is the same run
// as the one without them.
TEST(ReplayRoundTrip, AResizedSuspendedAndPausedGameIsTheSameGame) {
  const Scenario played = hb::testing::scenario("every-submarine-and-towers");
  Scenario paused = played;
  paused.interruptAfterStep = 60;
  EXPECT_EQ(writeReplay(record(paused).replay),
            writeReplay(record(played).replay));
}

// The pace only spaces the steps out: the same play at two paces records
// the same run, and each replays at the other's pace.
TEST(ReplayRoundTrip, TheSamePlayAtTwoPacesIsTheSameGame) {
  Scenario slow = hb::testing::scenario("bonus-passes-and-drift");
  Scenario fast = slow;
  slow.pace = std::chrono::milliseconds(400);
  fast.pace = std::chrono::milliseconds(10);
  auto atSlow = record(slow).replay;
  auto atFast = record(fast).replay;
  EXPECT_NE(atSlow.pace, atFast.pace);
  atFast.pace = atSlow.pace;
  EXPECT_EQ(writeReplay(atFast), writeReplay(atSlow));
  std::vector<std::string> games;
  atSlow.pace = fast.pace;
  EXPECT_EQ(hb::checkReplay(atSlow, games), "");
}

// Checked an entry at a time from its text, a replay checks as it does
// whole: the same game lines, the same first divergence.
TEST(ReplayRoundTrip, ACheckFromTheTextIsTheCheckOfTheWholeReplay) {
  const Replay recorded = throughFile(
      record(hb::testing::scenario("two-games-typed-ahead")).replay);
  Replay changed = recorded;
  for (ReplayEntry &e : changed.entries)
    if (auto *c = std::get_if<Checkpoint>(&e.what); c && c->pass == 2) {
      c->score += 1;
      break;
    }
  for (const Replay *replay :
       {&recorded, static_cast<const Replay *>(&changed)}) {
    const std::string text = writeReplay(*replay);
    std::vector<std::string> whole, inTurn;
    const std::string wholeSays = hb::checkReplay(*replay, whole);
    hb::ReplayCursor cursor(text);
    ASSERT_EQ(cursor.error(), "");
    EXPECT_EQ(hb::checkReplay(cursor, inTurn), wholeSays);
    EXPECT_EQ(inTurn, whole);
  }
  std::vector<std::string> lines;
  EXPECT_NE(hb::checkReplay(changed, lines), "") << "the change went unseen";
}

// A change to a replay shows as a divergence at the line that changed or
// at the first checkpoint after it, with what each side had.
TEST(ReplayRoundTrip, AChangedReplayPartsFromItsRecordingWhereItChanged) {
  const Replay recorded = throughFile(
      record(hb::testing::scenario("every-submarine-and-towers")).replay);
  std::vector<std::string> games;
  ASSERT_EQ(hb::checkReplay(recorded, games), "");

  // A checkpoint's digest changed: that line, both digests.
  Replay digest = recorded;
  std::size_t at = 0;
  while (!std::holds_alternative<Checkpoint>(digest.entries[at].what))
    ++at;
  auto &c = std::get<Checkpoint>(digest.entries[at].what);
  const std::string actual = hb::digestText(c.screen);
  c.screen ^= 1;
  const std::string message = hb::checkReplay(digest, games);
  const int line = digest.entries[at].line;
  EXPECT_TRUE(message.starts_with("line " + std::to_string(line) + ": "))
      << message;
  EXPECT_NE(message.find(hb::digestText(c.screen)), std::string::npos)
      << message;
  EXPECT_NE(message.find(actual), std::string::npos) << message;

  // One row's digest changed: that row is named, and shown as the replay
  // has it, characters and attributes. At a pass end the top row holds the
  // pass and the score.
  Replay row = recorded;
  auto &rowAt = std::get<Checkpoint>(row.entries[at].what);
  rowAt.rows[0] ^= 1;
  const std::string named = hb::checkReplay(row, games);
  EXPECT_NE(named.find("; the screens differ first on row 1, which the "
                       "replay shows as \""),
            std::string::npos)
      << named;
  EXPECT_NE(named.find(" " + std::to_string(rowAt.score) + " "),
            std::string::npos)
      << named;
  EXPECT_NE(named.find("\" (attributes "), std::string::npos) << named;

  // The last answer taken out: the question waits on past the point where
  // the recorded run ended.
  Replay noAnswer = recorded;
  noAnswer.entries.erase(noAnswer.entries.end() - 2);
  const std::string waited = hb::checkReplay(noAnswer, games);
  EXPECT_NE(waited.find("\"end normal\""), std::string::npos) << waited;
  EXPECT_NE(waited.find("without it"), std::string::npos) << waited;

  // A recording that ends later than the run does.
  Replay longer = recorded;
  longer.entries.back().point += 1000;
  EXPECT_NE(hb::checkReplay(longer, games).find("end normal"),
            std::string::npos);
}

// A run that crashed checks up to its crash: the replay goes as recorded
// to there and says so; a change before the crash still parts from it, and
// a crash recorded after the run could have ended does not check.
TEST(ReplayRoundTrip, ACrashedRunChecksUpToItsCrash) {
  const Replay recorded = throughFile(
      record(hb::testing::scenario("every-submarine-and-towers")).replay);
  // Cut after the second checkpoint, in the middle of the game.
  std::size_t cut = 0;
  for (int seen = 0; seen < 2; ++cut)
    seen += std::holds_alternative<Checkpoint>(recorded.entries[cut].what);
  Replay crashed = recorded;
  crashed.entries.resize(cut);
  const std::uint64_t at = crashed.entries.back().point + 5;
  crashed.entries.push_back({at, RunEnd{RunEnd::Kind::crashed, SIGSEGV}, 0});
  crashed = throughFile(crashed);
  std::vector<std::string> lines;
  EXPECT_EQ(hb::checkReplay(crashed, lines), "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("game 1 (broken off): score ")) << lines[0];
  EXPECT_EQ(lines[1], "the recorded run crashed at input point " +
                          std::to_string(at) + " (line " +
                          std::to_string(crashed.entries.back().line) +
                          ": \"end crashed signal " + std::to_string(SIGSEGV) +
                          "\"); the replay went as recorded up to there");

  // A crash at a checkpoint's point, before the checkpoint was written:
  // the replay's checkpoint there comes after the crash.
  Replay atCheckpoint = recorded;
  const std::uint64_t there = atCheckpoint.entries[cut - 1].point;
  atCheckpoint.entries.resize(cut - 1);
  atCheckpoint.entries.push_back(
      {there, RunEnd{RunEnd::Kind::crashed, SIGSEGV}, 0});
  lines.clear();
  EXPECT_EQ(hb::checkReplay(atCheckpoint, lines), "");
  EXPECT_NE(
      lines.back().find("crashed at input point " + std::to_string(there)),
      std::string::npos)
      << lines.back();

  Replay changed = crashed;
  std::get<Checkpoint>(changed.entries[cut - 1].what).score += 1;
  lines.clear();
  EXPECT_NE(hb::checkReplay(changed, lines), "");

  Replay late = recorded;
  late.entries.back() = {late.entries.back().point + 50,
                         RunEnd{RunEnd::Kind::crashed, 0}, 0};
  EXPECT_NE(hb::checkReplay(late, lines).find("\"end crashed\""),
            std::string::npos);
}

// An entry far ahead of anything the run reaches: the check gives up after
// a day of play on its clock, naming the line, instead of running on. (In
// a child with a time limit: a check that ran on would fail the test, not
// hang it.)
TEST(ReplayRoundTrip, ACheckOfAnEntryFarAheadEnds) {
  Replay far = throughFile(record(hb::testing::scenario("scoreless")).replay);
  const std::size_t answer = far.entries.size() - 2;
  ASSERT_TRUE(std::holds_alternative<hb::platform::InputEvent>(
      far.entries[answer].what));
  far.entries[answer].point = hb::kReplayMaxPoint;
  far.entries.back().point = hb::kReplayMaxPoint;
  far = throughFile(far);
  const auto message = hb::testing::inChildWithin(60s, [&] {
    std::vector<std::string> lines;
    return hb::checkReplay(far, lines);
  });
  ASSERT_TRUE(message) << "the check did not end within a minute";
  EXPECT_TRUE(message->starts_with(
      "line " + std::to_string(far.entries[answer].line) +
      ": the recording has \"key n\" at input point " +
      std::to_string(hb::kReplayMaxPoint) +
      "; the replay went on for 24 hours of play without coming to it"))
      << *message;

  // How long the run played on, on its own clock, after the entry before.
  const auto waited = hb::testing::inChildWithin(60s, [&] {
    hb::platform::HeadlessHost headless;
    hb::ReplayHost host(headless, far, false);
    hb::giveUpWhenNoEntryComes(headless, host);
    std::size_t reached = 0;
    hb::Time since{}, last{};
    headless.onWait = [&, giveUp = headless.onWait](hb::Time now) {
      if (host.entriesReached() != reached) {
        reached = host.entriesReached();
        since = now;
      }
      last = now;
      giveUp(now);
    };
    hb::platform::UnseenDisplay display;
    hb::platform::SilentAudio audio;
    hb::ProgramRun run(host, display, audio, hb::replayPacing(far), &host);
    run.play(&host);
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(last - since)
            .count());
  });
  ASSERT_TRUE(waited) << "the check did not end within a minute";
  const auto played = std::chrono::milliseconds(std::stoll(*waited));
  EXPECT_GT(played, 24h);
  EXPECT_LT(played, 24h + 1s);
}

// A window hands over its close and then the quit that follows: the run
// ends at the first, and the recording holds it once.
TEST(ReplayRoundTrip, AnEndHandedOverTwiceIsRecordedOnce) {
  hb::platform::HeadlessHost headless;
  hb::RecordingHost recorder(headless);
  const hb::platform::InputEvent closed{
      hb::platform::InputEvent::Kind::closed, {}, 0};
  std::vector<hb::platform::InputEvent> events;
  headless.at(hb::Time{}, closed);
  headless.at(hb::Time{}, closed);
  recorder.inputPoint(1);
  recorder.pollInput(events);
  EXPECT_EQ(events.size(), 2u) << "the console sees what the host handed";
  const Replay run = recorder.finish({RunEnd::Kind::closed, 0}, "1", {});
  ASSERT_EQ(run.entries.size(), 2u) << writeReplay(run);
  EXPECT_EQ(describeEntry(run.entries[0]), "closed");
  EXPECT_EQ(describeEntry(run.entries[1]), "end closed");
}

} // namespace

// A challenge's code is the game: started at another time of day and after
// a longer title, the same play meets the same submarines; without the code
// the two clocks make two games. Its replay keeps the code and checks.
TEST(ReplayChallenge, TheSameCodeIsTheSameGameWhateverTheClockAndTheTitle) {
  using namespace std::chrono_literals;
  const Scenario first = hb::testing::scenario("challenge");
  Scenario later = first;
  later.clock = {23, 59, 58, 70};
  later.titleKeyAt = 7s;
  const Replay a = record(first).replay, b = record(later).replay;
  ASSERT_GE(checkpointsOf(a).size(), 4u);
  EXPECT_EQ(checkpointsOf(a), checkpointsOf(b));
  EXPECT_FALSE(b.seed); // the clock was never read
  EXPECT_EQ(throughFile(b).challenge, first.challenge);
  std::vector<std::string> games;
  EXPECT_EQ(hb::checkReplay(throughFile(b), games), "");

  Scenario ordinary = first, ordinaryLater = later;
  ordinary.challenge.reset();
  ordinaryLater.challenge.reset();
  EXPECT_NE(checkpointsOf(record(ordinary).replay),
            checkpointsOf(record(ordinaryLater).replay));
}

// The code is part of the game a replay holds: the same inputs under
// another code part from the recording.
TEST(ReplayChallenge, AReplayUnderAnotherCodeIsAnotherGame) {
  Replay replay = record(hb::testing::scenario("challenge")).replay;
  replay.challenge = 0x3fa2c2;
  std::vector<std::string> games;
  EXPECT_NE(hb::checkReplay(throughFile(replay), games), "");
}
