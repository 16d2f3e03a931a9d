#include "app/run_game.hpp"

#include "app/platforms.hpp"
#include "app/submit.hpp"
#include "app/version.hpp"
#include "platform/audio/audio.hpp"
#include "platform/ending_signals.hpp"
#include "replay/best_scores.hpp"
#include "replay/challenge_code.hpp"
#include "replay/program_run.hpp"
#include "replay/replay_journal.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_source.hpp"
#include "screens/top_level.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace hb {
namespace {

// The run from its opening to its exit status.
struct Run {
  explicit Run(const Options &o) : options(o) {}
  const Options &options;
  std::unique_ptr<OpenReplay> replay; // shown an entry at a time
  std::optional<ReplayJournal> recording;
  Pacing pacing;
  // The challenge's code the game is seeded with, if any.
  std::optional<std::uint32_t> challenge;
  // What the run came to, for its exit status.
  RunEnding ending;
  bool recordingFailed = false;
  // The best scores: the data folder, the name the run's replay is kept
  // under there, and whether the journal is the table's own (no --record).
  bool keepingScores = false;
  std::string scoresFolder;
  std::string keptName;
  bool recordingForScores = false;
  // Said once the terminal is given back: the run's game that made its
  // table, or why the scores could not be kept.
  std::string scoresLine, scoresProblem;
};

// The hosts that wrap the platform's for recording and for replaying.
struct WrappedHost {
  std::optional<RecordingHost> recorder;
  std::optional<ReplayHost> player;
  CheckpointSink *sink = nullptr;
};

void say(const std::string &error) {
  std::cerr << "hull-breaker: " << error << '\n';
}

// The run to play back, when one is asked for; false when it cannot be read.
bool openReplay(Run &run) {
  if (run.options.replay.empty())
    return true;
  std::string error;
  run.replay = openReplayText(run.options.replay, error);
  if (!run.replay)
    say(error);
  return run.replay != nullptr;
}

void scoresNotKept(Run &run, const std::string &why) {
  run.keepingScores = false;
  if (run.scoresProblem.empty())
    run.scoresProblem = "no best scores kept this run: " + why;
}

// Every game played is recorded for the table of best scores, unless the
// player asks for none; a replay shown is no game played.
void prepareScores(Run &run) {
  if (run.options.noScores || !run.options.replay.empty())
    return;
  run.keepingScores = true;
  run.scoresFolder = scoresFolder();
  run.keptName = keptReplayName(std::chrono::system_clock::now(),
                                static_cast<long>(::getpid()));
}

// Without --record, the run is recorded into the data folder, once the
// game is sure to be played: a run that never starts leaves the folder
// as it was.
void openScoresRecording(Run &run) {
  if (!run.keepingScores)
    return;
  std::string error;
  if (!prepareScoresFolder(run.scoresFolder, error)) {
    scoresNotKept(run, error);
    return;
  }
  if (run.recording)
    return;
  run.recording.emplace(run.scoresFolder + "/replays/" + run.keptName, false);
  run.recordingForScores = true;
  if (!run.recording->error().empty()) {
    scoresNotKept(run, run.recording->error());
    run.recording.reset();
  }
}

// The file the run is recorded to, when one is asked for; false when it
// cannot be made.
bool openRecording(Run &run) {
  if (run.options.record.empty())
    return true;
  run.recording.emplace(run.options.record, run.options.force);
  if (!run.recording->error().empty()) {
    say(run.recording->error());
    return false;
  }
  return true;
}

// The recorded pace and rules, the pace unless the command line sets its
// own.
Pacing pacingOf(const Run &run) {
  Pacing pacing;
  if (run.replay)
    pacing = replayPacing(run.replay->cursor.header());
  if (run.options.pace)
    pacing.stepPeriod = *run.options.pace;
  return pacing;
}

// The code asked for, today's (the board's when one is named, else the
// public one), or the one the replay shown holds; false, said why, when a
// board named gives none.
bool chooseChallenge(Run &run) {
  if (run.replay) {
    run.challenge = run.replay->cursor.header().challenge;
    return true;
  }
  if (!run.options.daily) {
    run.challenge = run.options.challenge;
    return true;
  }
  std::string error;
  run.challenge = dailyCode(run.options, error);
  if (!run.challenge)
    say(error + "; 'hull-breaker --challenge " +
        challengeCodeText(
            publicDayCode(utcDate(std::chrono::system_clock::now()))) +
        "' plays the public game of the day");
  return run.challenge.has_value();
}

// The platform opened, or none, said why, with the recording given up.
std::unique_ptr<platform::PlatformSession>
openPlatform(Run &run, const PlatformEntry &entry) {
  try {
    return entry.open(run.options);
  } catch (const platform::PlatformError &error) {
    if (run.recording)
      run.recording->discard();
    say(error.what());
    return nullptr;
  }
}

// Recording and replaying wrap the platform's host.
platform::Host &wrapHost(Run &run, platform::Host &host, WrappedHost &wrap) {
  platform::Host *wrapped = &host;
  if (run.recording) {
    wrapped = &wrap.recorder.emplace(*wrapped, &*run.recording);
    wrap.sink = &*wrap.recorder;
  }
  if (run.replay) {
    wrapped = &wrap.player.emplace(*wrapped, run.replay->cursor, true);
    wrap.sink = &*wrap.player;
  }
  return *wrapped;
}

// The game's own flow on the console, until it ends or the replay does.
void play(Run &run, platform::Host &host, platform::Display &display,
          platform::Audio &audio, WrappedHost &wrap) {
  if (run.challenge)
    display.showChallenge(challengeCodeText(*run.challenge));
  ProgramRun program(host, display, audio, run.pacing, wrap.sink,
                     run.challenge);
  run.ending = program.play(wrap.player ? &*wrap.player : nullptr);
}

// The recording's end written and the file put in place.
void finishRecording(Run &run, const WrappedHost &wrap) {
  if (!wrap.recorder)
    return;
  if (!run.recording->finish(runEndOf(run.ending.end.value_or(ProgramEnd{}),
                                      wrap.recorder->handedClosed()))) {
    if (run.recordingForScores) {
      scoresNotKept(run, run.recording->error());
      return;
    }
    say(run.recording->error());
    run.recordingFailed = true;
  }
}

// The run's finished games offered to the table of best scores.
void keepScores(Run &run) {
  if (!run.keepingScores || !run.recording || run.recordingFailed)
    return;
  const std::string recordedAt =
      run.recordingForScores ? run.scoresFolder + "/replays/" + run.keptName
                             : run.options.record;
  std::string error;
  const auto replay = readReplayFile(recordedAt, error);
  if (!replay) {
    if (run.recordingForScores)
      ::unlink(recordedAt.c_str());
    scoresNotKept(run, error);
    return;
  }
  const KeptGames kept =
      keepGames(run.scoresFolder, run.keptName,
                gamesOfRun(*replay, run.keptName,
                           utcDateTime(std::chrono::system_clock::now())),
                recordedAt);
  if (!kept.error.empty())
    scoresNotKept(run, kept.error);
  run.scoresLine = newBestLine(kept);
}

// What became of the scores, in one line, once the terminal is back.
void reportScores(const Run &run) {
  if (!run.scoresLine.empty())
    std::cout << run.scoresLine << std::endl;
  if (!run.scoresProblem.empty())
    say(run.scoresProblem);
}

// The signals that ask the program to end, held from just before the
// platform lets go of them until the run's recording and its scores are in
// place, then delivered: a terminal that closes sends SIGHUP again as its
// session ends, which would otherwise end the program between the two
// with the whole run lost.
class EndingSignalsHeld {
public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGHUP);
    for (const int signal : platform::requestsToEnd())
      sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld &) = delete;
  EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;

private:
  sigset_t before_;
};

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

int exitStatus(const Run &run) {
  const RunEnding &ending = run.ending;
  if (ending.crash) {
    std::cout << crashLine(*ending.crash) << std::endl;
    return 0;
  }
  if (!ending.divergence.empty()) {
    say(replayName(run.options.replay) + ": " + ending.divergence);
    return 1;
  }
  if (ending.replayStopped)
    return 0;
  const ProgramEnd end = ending.end.value_or(ProgramEnd{});
  if (ending.replayEnded) {
    // As the recorded run ended, without taking its signal or its status.
    if (end.status == 0 && !end.message.empty())
      std::cout << end.message << std::endl;
    return 0;
  }
  // A run whose recording was lost does not end well, however it ended.
  if (run.recordingFailed && end.status == 0) {
    if (!end.message.empty())
      std::cout << end.message << std::endl;
    return 1;
  }
  return reportEnd(end);
}

} // namespace

int runGame(const Options &options) {
  Run run(options);
  prepareScores(run);
  if (!openReplay(run))
    return 2;
  if (!chooseChallenge(run))
    return 1;
  if (!openRecording(run))
    return 2;
  const PlatformEntry *entry = choosePlatform(options);
  if (entry == nullptr) {
    if (run.recording)
      run.recording->discard();
    say(noPlatformReason(options));
    return 2;
  }
  run.pacing = pacingOf(run);
  {
    // The sound device first, while standard error is still the user's and
    // no signal is caught yet: its opening is waited for only briefly, and a
    // signal meanwhile ends the program at once.
    const auto audio = platform::openAudio(options.mute);
    const auto session = openPlatform(run, *entry);
    if (!session)
      return 2;
    openScoresRecording(run);
    // After the terminal has caught the crashes: the recording's handler
    // writes its end, then hands the crash on to the terminal's.
    if (run.recording)
      run.recording->begin(kVersion, run.pacing.stepPeriod, run.challenge);
    WrappedHost wrap;
    platform::Host &host = wrapHost(run, session->host(), wrap);
    play(run, host, session->display(), *audio, wrap);
    {
      const EndingSignalsHeld held;
      session->restore();
      finishRecording(run, wrap);
      keepScores(run);
    }
  }
  reportScores(run);
  return exitLeavingSound(exitStatus(run));
}

} // namespace hb
