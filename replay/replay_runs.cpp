#include "replay/replay_runs.hpp"

#include "console/console.hpp"
#include "pc/cp437.hpp"
#include "platform/headless/headless.hpp"
#include "replay/program_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace hb {

namespace {

Checkpoint screenAt(const GameContext &p, Checkpoint c) {
  c.score = p.state.score;
  c.screen = screenDigest(p.console.cells());
  c.rows = rowDigests(p.console.cells());
  return c;
}

std::string gameLine(int game, const Checkpoint &c, bool finished) {
  return "game " + std::to_string(game) + (finished ? "" : " (broken off)") +
         ": score " + std::to_string(c.score) + ", high score " +
         std::to_string(c.highScore) + ", screen " + digestText(c.screen);
}

// The longest a check replays on without coming to the recording's next
// entry.
constexpr std::chrono::hours kCheckPatience{24};

} // namespace

// -- Checkpoints --------------------------------------------------------------

// The step that brings the destroyer's left end to column 0 ends a pass.
void CheckpointTaker::stepEnded() {
  inGame_ = true;
  if (p_.state.shipCol != 0)
    return;
  Checkpoint c;
  c.kind = Checkpoint::Kind::passEnd;
  c.pass = p_.state.pass;
  sink_.checkpoint(screenAt(p_, c));
}

// The line is written again before every poll; it counts once a game.
void CheckpointTaker::endOfGameShown() {
  if (!inGame_)
    return;
  inGame_ = false;
  Checkpoint c;
  c.kind = Checkpoint::Kind::gameOver;
  c.highScore = p_.state.highScore;
  c = screenAt(p_, c);
  sink_.checkpoint(c);
  if (onGameOver)
    onGameOver(c);
}

RunEnd runEndOf(const ProgramEnd &end, bool terminalClosed) {
  using Kind = RunEnd::Kind;
  if (end.signal != 0 && end.status == 128 + end.signal)
    return {Kind::signal, end.signal};
  if (terminalClosed && end.status != 0)
    return {Kind::closed, 0};
  if (end.status == 0)
    return {end.message == "*Break*" ? Kind::breakKey : Kind::normal, 0};
  return {Kind::error, 0};
}

std::optional<std::string> readReplayText(const std::string &path,
                                          std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error =
        "cannot read the replay file '" + path + "': " + std::strerror(errno);
    return std::nullopt;
  }
  // Read in pieces, up to one byte past the largest replay (the parser
  // refuses that), rather than into a buffer of the largest size.
  std::string text;
  // As large as the file is, when it says so: no room to spare.
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(path, sizeError);
  if (!sizeError)
    text.reserve(std::min<std::uintmax_t>(size, kReplayMaxBytes) + 1);
  char piece[1 << 16];
  while (in && text.size() <= kReplayMaxBytes) {
    in.read(piece, sizeof piece);
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "cannot read the replay file '" + path + "'";
    return std::nullopt;
  }
  return text;
}

std::optional<Replay> readReplayFile(const std::string &path,
                                     std::string &error) {
  const auto text = readReplayText(path, error);
  if (!text)
    return std::nullopt;
  ReplayParse parsed = parseReplay(*text);
  if (!parsed.replay)
    error = path + ": " + parsed.error;
  return std::move(parsed.replay);
}

std::string crashLine(const ReplayCrashReached &crash) {
  return "the recorded run crashed at input point " +
         std::to_string(crash.point) + " (line " + std::to_string(crash.line) +
         ": \"" + describeEntry({crash.point, crash.end, 0}) +
         "\"); the replay went as recorded up to there";
}

void giveUpWhenNoEntryComes(platform::HeadlessHost &headless,
                            ReplayHost &host) {
  headless.idleLimit = platform::Duration::max();
  headless.onWait = [&host, reached = std::size_t{0},
                     since = Time{}](Time now) mutable {
    if (host.entriesReached() != reached) {
      reached = host.entriesReached();
      since = now;
    } else if (now - since > kCheckPatience) {
      host.giveUp("went on for " + std::to_string(kCheckPatience.count()) +
                  " hours of play without coming to it");
    }
  };
}

Pacing replayPacing(const Replay &header) {
  Pacing pacing;
  pacing.stepPeriod = header.pace;
  pacing.pressesServedBetweenSteps = header.formatVersion >= 2;
  return pacing;
}

// -- The headless check -------------------------------------------------------

namespace {

std::string checkOn(platform::HeadlessHost &headless, ReplayHost &host,
                    const Replay &header, std::vector<std::string> &gameLines) {
  giveUpWhenNoEntryComes(headless, host);
  // A check shows nothing and sounds nothing.
  platform::UnseenDisplay display;
  platform::SilentAudio audio;
  ProgramRun run(host, display, audio, replayPacing(header), &host,
                 header.challenge);
  CheckpointTaker &taker = *run.checkpoints();
  int games = 0;
  taker.onGameOver = [&](const Checkpoint &c) {
    gameLines.push_back(gameLine(++games, c, true));
  };
  const RunEnding ending = run.play(&host);
  // A game that had begun and not come to its end-of-game line when the
  // run ended, or came to where the recorded run crashed.
  if ((ending.end || ending.crash) && taker.inGame()) {
    Checkpoint last;
    last.highScore = run.program().state.highScore;
    gameLines.push_back(
        gameLine(++games, screenAt(run.program(), last), false));
  }
  if (ending.crash)
    gameLines.push_back(crashLine(*ending.crash));
  return ending.divergence;
}

} // namespace

std::string checkReplay(const Replay &replay,
                        std::vector<std::string> &gameLines) {
  platform::HeadlessHost headless;
  ReplayHost host(headless, replay, false);
  return checkOn(headless, host, replay, gameLines);
}

std::string checkReplay(ReplayCursor &replay,
                        std::vector<std::string> &gameLines) {
  platform::HeadlessHost headless;
  ReplayHost host(headless, replay, false);
  return checkOn(headless, host, replay.header(), gameLines);
}

// The row the screens differ on, as the replay shows it, its characters
// and then its attributes in hexadecimal, from the first column to the last
// that is not a blank on black.
std::string describeDivergence(const ReplayDivergence &divergence,
                               const Cells &cells) {
  std::string message = divergence.what();
  if (divergence.row < 1 || divergence.row > platform::kRows)
    return message;
  const auto row = cells.begin() + (divergence.row - 1) * platform::kColumns;
  int length = platform::kColumns;
  while (length > 0 && row[length - 1].code == ' ' &&
         (row[length - 1].attribute & 0x70) == 0)
    --length;
  std::string codes, attributes;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int column = 0; column < length; ++column)
    codes += static_cast<char>(row[column].code);
  const std::string text = cp437::toUtf8(codes);
  for (int column = 0, run = 0; column < length; column += run) {
    const std::uint8_t attribute = row[column].attribute;
    run = 1;
    while (column + run < length && row[column + run].attribute == attribute)
      ++run;
    attributes += std::string(attributes.empty() ? "" : " ") +
                  kHex[attribute >> 4] + kHex[attribute & 15] + "x" +
                  std::to_string(run);
  }
  return message + ", which the replay shows as \"" + text + "\" (attributes " +
         attributes + ")";
}

} // namespace hb
