// The program entry: the command line, the platform for this run, then the
// game's own flow on the console.
#include "app/icon.hpp"
#include "app/options.hpp"
#include "app/replay_gif.hpp"
#include "app/replay_link.hpp"
#include "app/replay_runs.hpp"
#include "app/top_level.hpp"
#include "app/version.hpp"
#include "console/console.hpp"
#include "console/platform/audio/audio.hpp"
#include "console/platform/replay/replay_journal.hpp"
#include "console/platform/terminal/terminal.hpp"
#include "console/platform/window/window.hpp"

#include <cerrno>
#include <csignal>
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

// The end as the program reports it, once the terminal is back: its
// message, then the signal that ended it raised again.
int reportEnd(const ProgramEnd &end) {
  if (!end.message.empty())
    (end.status == 0 ? std::cout : std::cerr) << end.message << std::endl;
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  return end.status;
}

// A sound device that would not let go is left behind: the process ends
// without waiting for it.
int exitLeavingSound(int status) {
  if (platform::soundLeftBehind()) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  return status;
}

// --replay FILE --check: one line per game, and the first divergence.
// A file is checked an entry at a time from its text, so that a long one
// takes little more room than the file; a link is small.
int checkReplayFile(const Options &options) {
  std::string error;
  std::vector<std::string> games;
  std::string divergence;
  if (isReplayLink(options.replay)) {
    const auto replay = readReplay(options.replay, error);
    if (!replay) {
      std::cerr << "hull-breaker: " << error << '\n';
      return 2;
    }
    divergence = checkReplay(*replay, games);
  } else {
    const auto text = readReplayText(options.replay, error);
    std::optional<platform::ReplayCursor> cursor;
    if (text)
      cursor.emplace(*text);
    if (!text || !cursor->error().empty()) {
      std::cerr << "hull-breaker: "
                << (text ? options.replay + ": " + cursor->error() : error)
                << '\n';
      return 2;
    }
    divergence = checkReplay(*cursor, games);
  }
  for (const std::string &line : games)
    std::cout << line << '\n';
  std::cout.flush();
  if (divergence.empty())
    return 0;
  std::cerr << "hull-breaker: " << replayName(options.replay) << ": "
            << divergence << '\n';
  return 1;
}

// The terminal when standard input and output are one, else the window
// when a display is there; or what the command line asked for.
std::optional<hb::Options::Output> chooseOutput(const hb::Options &options) {
  using Output = hb::Options::Output;
  if (options.output != Output::automatic)
    return options.output;
  if (hb::platform::isTerminal())
    return Output::terminal;
  if (hb::platform::displayAvailable())
    return Output::window;
  return std::nullopt;
}

hb::platform::WindowOptions windowOptions(const hb::Options &options) {
  return {options.squarePixels, hb::iconGlyphs(), hb::kIconAttribute};
}

int runGame(const Options &options) {
  if (!options.replay.empty() && options.check)
    return checkReplayFile(options);
  if (!options.gif.empty())
    return writeGifOfReplay(options);
  std::optional<platform::Replay> replay;
  if (!options.replay.empty()) {
    std::string error;
    replay = readReplay(options.replay, error);
    if (!replay) {
      std::cerr << "hull-breaker: " << error << '\n';
      return 2;
    }
  }
  std::optional<platform::ReplayJournal> output;
  if (!options.record.empty()) {
    output.emplace(options.record, options.force);
    if (!output->error().empty()) {
      std::cerr << "hull-breaker: " << output->error() << '\n';
      return 2;
    }
  }
  const auto shownOn = chooseOutput(options);
  if (!shownOn ||
      (*shownOn == Options::Output::terminal && !platform::isTerminal())) {
    if (output)
      output->discard();
    std::cerr << "hull-breaker: standard input and output must be a "
                 "terminal (or use --window on a desktop)\n";
    return 2;
  }
  Pacing pacing;
  if (replay)
    pacing.stepPeriod = replay->pace;
  if (options.pace)
    pacing.stepPeriod = *options.pace;
  ProgramEnd end;
  std::string replayError;
  std::optional<platform::ReplayCrashReached> replayCrash;
  bool recordingFailed = false;
  bool replayStopped = false;
  bool replayEnded = false; // the recorded end came, as recorded
  {
    // The sound device first, while standard error is still the user's and
    // no signal is caught yet: its opening is waited for only briefly, and a
    // signal meanwhile ends the program at once.
    const auto audio = platform::openAudio(options.mute);
    std::unique_ptr<platform::TerminalSession> terminal;
    std::unique_ptr<platform::WindowSession> window;
    try {
      if (*shownOn == Options::Output::window)
        window =
            std::make_unique<platform::WindowSession>(windowOptions(options));
      else
        terminal = std::make_unique<platform::TerminalSession>(
            platform::TerminalOptions{options.mono});
    } catch (const platform::PlatformError &error) {
      if (output)
        output->discard();
      std::cerr << "hull-breaker: " << error.what() << '\n';
      return 2;
    }
    // After the terminal has caught the crashes: the recording's handler
    // writes its end, then hands the crash on to the terminal's.
    if (output)
      output->begin(hb::kVersion, pacing.stepPeriod);
    // Recording and replaying wrap the terminal's or the window's host.
    platform::Host *host = window ? &window->host() : &terminal->host();
    platform::Display &display =
        window ? window->display() : terminal->display();
    std::optional<platform::RecordingHost> recorder;
    std::optional<platform::ReplayHost> player;
    platform::CheckpointSink *sink = nullptr;
    if (output) {
      host = &recorder.emplace(*host, &*output);
      sink = &*recorder;
    }
    if (replay) {
      host = &player.emplace(*host, *replay, true);
      sink = &*player;
    }
    Console console(*host, display, *audio);
    Program program(console, pacing);
    std::optional<CheckpointTaker> checkpoints;
    if (sink != nullptr)
      program.observer = &checkpoints.emplace(program, *sink);
    try {
      try {
        runProgram(program);
      } catch (const ProgramEnd &e) {
        end = e;
        if (player && !player->endedLive()) {
          player->finish(runEndOf(e, player->handedClosed()));
          replayEnded = true;
        }
      }
    } catch (const platform::ReplayStopped &) {
      replayStopped = true;
    } catch (const platform::ReplayCrashReached &crash) {
      replayCrash = crash;
    } catch (const platform::ReplayDivergence &divergence) {
      replayError = describeDivergence(divergence, console.cells());
    }
    if (terminal)
      terminal->restore();
    if (recorder && !output->finish(runEndOf(end, recorder->handedClosed()))) {
      std::cerr << "hull-breaker: " << output->error() << '\n';
      recordingFailed = true;
    }
  }
  if (replayCrash) {
    std::cout << crashLine(*replayCrash) << std::endl;
    return exitLeavingSound(0);
  }

  if (!replayError.empty()) {
    std::cerr << "hull-breaker: " << replayName(options.replay) << ": "
              << replayError << '\n';
    return exitLeavingSound(1);
  }
  if (replayStopped)
    return exitLeavingSound(0);
  if (replayEnded) {
    // As the recorded run ended, without taking its signal or its status.
    if (end.status == 0 && !end.message.empty())
      std::cout << end.message << std::endl;
    return exitLeavingSound(0);
  }
  // A run whose recording was lost does not end well, however it ended.
  if (recordingFailed && end.status == 0) {
    if (!end.message.empty())
      std::cout << end.message << std::endl;
    return exitLeavingSound(1);
  }
  return exitLeavingSound(reportEnd(end));
}

} // namespace

int main(int argc, char **argv) {
  openStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char *noColor = std::getenv("NO_COLOR");
  const auto parsed =
      hb::parseOptions(args, noColor != nullptr && noColor[0] != '\0');
  if (!parsed.error.empty()) {
    std::cerr << "hull-breaker: " << parsed.error << '\n'
              << (parsed.showUsage ? hb::usageText() : "");
    return 2;
  }
  if (parsed.options.help)
    return printText(hb::usageText());
  if (parsed.options.version)
    return printText(hb::versionText());
  if (!parsed.options.share.empty()) {
    const hb::ShareResult shared = hb::shareReplayFile(parsed.options.share);
    if (!shared.error.empty()) {
      std::cerr << "hull-breaker: " << shared.error << '\n';
      return 2;
    }
    return printText(shared.link + "\n");
  }
  return runGame(parsed.options);
}
