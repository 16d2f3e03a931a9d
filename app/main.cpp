// The program entry: the command line, then what it asks for: the help,
// the version, a link, a check, a GIF or a run of the game.
#include "app/options.hpp"
#include "app/run_game.hpp"
#include "app/submit.hpp"
#include "app/submitted_games.hpp"
#include "platform/ending_signals.hpp"
#include "replay/best_scores.hpp"
#include "replay/replay_file.hpp"
#include "replay/replay_gif.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_source.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace {

// Standard input, output and error open, on /dev/null where they were
// closed, before anything else is opened: otherwise the next descriptor
// opened (a pipe, a sound device) would take one of their numbers and be
// read or written as that stream. Each is opened the wrong way round
// (input for writing, output for reading), so that using it still fails
// as a closed one does.
void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1)
      continue;
    const int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null < 0)
      std::_Exit(2); // nowhere to say so
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The help or the version on standard output, and whether it got there:
// a write that fails is reported, as the standard tools do.
int printText(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return 0;
  const int error = errno;
  std::fprintf(stderr, "hull-breaker: write error: %s\n", std::strerror(error));
  return 1;
}

using namespace hb;

// --replay FILE --check: one line per game, and the first divergence.
// The replay is checked an entry at a time from its text, so that a long
// one takes little more room than the file.
int checkReplayFile(const Options &options) {
  std::string error;
  std::vector<std::string> games;
  const auto replay = openReplayText(options.replay, error);
  if (!replay) {
    std::cerr << "hull-breaker: " << error << '\n';
    return 2;
  }
  const std::string divergence = checkReplay(replay->cursor, games);
  std::string lines;
  for (const std::string &line : games)
    lines += line + '\n';
  // A result that cannot be written is no result: said, and status 1.
  if (printText(lines) != 0)
    return 1;
  if (divergence.empty())
    return 0;
  std::cerr << "hull-breaker: " << replayName(options.replay) << ": "
            << divergence << '\n';
  return 1;
}

// --replay FILE --gif OUT: the error on standard error in one line (2; 1
// when the replay parts from its recording, which is found before anything
// is drawn). The replay is read an entry at a time from its text, as a
// check reads it.
int writeGifOfReplay(const Options &options) {
  std::string error;
  const auto replay = openReplayText(options.replay, error);
  if (!replay) {
    std::cerr << "hull-breaker: " << error << '\n';
    return 2;
  }
  // Drawn only as recorded: a check, which draws nothing, finds a replay
  // that parts from its game in moments, where drawing it would go on to
  // where it parts, a day of play on for an entry no run comes to.
  {
    ReplayCursor check(replay->text);
    std::vector<std::string> gameLines;
    const std::string divergence = checkReplay(check, gameLines);
    if (!divergence.empty()) {
      std::cerr << "hull-breaker: " << replayName(options.replay) << ": "
                << divergence << '\n';
      return 1;
    }
  }
  GifRequest request;
  request.path = options.gif;
  request.force = options.force;
  request.fourByThree = options.gifFourByThree;
  request.from = options.from;
  request.to = options.to;
  request.pace = options.pace;
  const GifResult result = writeReplayGif(replay->cursor, request);
  if (result.error.empty()) {
    if (!result.crash.empty())
      std::cerr << "hull-breaker: " << replayName(options.replay) << ": "
                << result.crash << '\n';
    return 0;
  }
  std::cerr << "hull-breaker: "
            << (result.diverged ? replayName(options.replay) + ": " : "")
            << result.error << '\n';
  return result.diverged ? 1 : 2;
}

// --scores: the tables of best scores, or a line saying there are none
// yet; a table that cannot be read is one line and status 2.
int printScores() {
  const std::string folder = scoresFolder();
  if (folder.empty()) {
    std::cerr << "hull-breaker: there is no data folder (neither "
                 "XDG_DATA_HOME nor HOME is set)\n";
    return 2;
  }
  const ScoreTableParse table = readScoreTable(folder);
  if (!table.error.empty()) {
    std::cerr << "hull-breaker: " << table.error << '\n';
    return 2;
  }
  const auto submitted = readSubmittedGames(folder);
  const auto noteOf = [&](const ScoreEntry &e) -> std::string {
    const auto found = submitted.find({e.replay, e.game});
    if (found == submitted.end())
      return {};
    return "submitted: " +
           ordinal(static_cast<std::size_t>(found->second.rank)) +
           " on the board when last seen (" + found->second.url + ")";
  };
  return printText(scoresListing(folder, rankedTables(table.entries), noteOf));
}

} // namespace

int main(int argc, char **argv) {
  openStandardDescriptors();
  hb::platform::ignoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char *noColor = std::getenv("NO_COLOR");
  const auto parsed =
      hb::parseOptions(args, noColor != nullptr && noColor[0] != '\0');
  if (!parsed.error.empty()) {
    std::cerr << "hull-breaker: " << parsed.error << '\n'
              << (parsed.suggestHelp ? "Try 'hull-breaker --help'.\n" : "");
    return 2;
  }
  if (parsed.options.help)
    return printText(hb::usageText());
  if (parsed.options.version)
    return printText(hb::versionText());
  if (parsed.options.scores)
    return printScores();
  if (!parsed.options.submit.empty())
    return hb::submitReplay(parsed.options);
  if (!parsed.options.share.empty()) {
    const hb::ShareResult shared = hb::shareReplayFile(parsed.options.share);
    if (!shared.error.empty()) {
      std::cerr << "hull-breaker: " << shared.error << '\n';
      return 2;
    }
    return printText(shared.link + "\n");
  }
  if (!parsed.options.replay.empty() && parsed.options.check)
    return checkReplayFile(parsed.options);
  if (!parsed.options.gif.empty())
    return writeGifOfReplay(parsed.options);
  return hb::runGame(parsed.options);
}
