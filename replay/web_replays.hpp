// The page's replays: every run in the page recorded in memory as it goes
// (the page may save it at any time), a replay the page was given played
// back at its pace instead, and a run the page ends so that another can
// start.
#pragma once

#include "platform/forwarding_host.hpp"
#include "replay/replay_host.hpp"
#include "replay/replay_runs.hpp"

#include <optional>
#include <string>

namespace hb {

// Two watchers of one game: the page's prompts and the checkpoints.
class BothObservers final : public GameObserver {
public:
  BothObservers(GameObserver &a, GameObserver &b) : a_(a), b_(b) {}
  void stepEnded() override {
    a_.stepEnded();
    b_.stepEnded();
  }
  void pointsEarned(Int16 points) override {
    a_.pointsEarned(points);
    b_.pointsEarned(points);
  }
  void endOfGameShown() override {
    a_.endOfGameShown();
    b_.endOfGameShown();
  }
  void instructionsQuestionShown() override {
    a_.instructionsQuestionShown();
    b_.instructionsQuestionShown();
  }
  void instructionPageShown() override {
    a_.instructionPageShown();
    b_.instructionPageShown();
  }

private:
  GameObserver &a_, &b_;
};

class PageRun {
public:
  // The replay the page asked to watch, if any, is taken up by this run;
  // else the run is recorded as one of this version of the program.
  PageRun(platform::Host &pageHost, std::string programVersion);
  ~PageRun();
  PageRun(const PageRun &) = delete;
  PageRun &operator=(const PageRun &) = delete;

  // The watched replay's pace and rules, or the defaults for a game of the
  // player's.
  Pacing recordedPacing() const;
  // Runs the program to its end on the page's display and audio, its
  // checkpoints taken and `prompts` told what the game does, and says how
  // it ended as the page is to report it. The run (or the replay it shows)
  // is the one the page saves and shares. A game of the player's is
  // seeded with `challenge` when there is one; a replay with its own.
  ProgramEnd play(platform::Display &display, platform::Audio &audio,
                  const Pacing &pacing, GameObserver &prompts,
                  std::optional<std::uint32_t> challenge = std::nullopt);

private:
  // The page's own host, with the one event the page can add: the run is
  // to end (as when a terminal goes away).
  class Ending final : public platform::ForwardingHost {
  public:
    using ForwardingHost::ForwardingHost;
    void pollInput(std::vector<platform::InputEvent> &events) override;
    void waitForInput(platform::Time deadline) override;
    bool asked = false, handed = false;
  };

  platform::Host &host();
  CheckpointSink &sink();

  Ending ending_;
  std::optional<Replay> watched_;
  std::string watchedName_;
  std::optional<RecordingHost> recorder_;
  std::optional<ReplayHost> player_;
  std::string version_;
  Pacing pacing_;

  friend std::string pageReplayText();
  friend void endPageRun();
};

// The run the page shows, as a replay file's text: the player's run in
// progress (as if the page went away now), the replay being watched, or
// else the last run; empty before the first.
std::string pageReplayText();
// The next run shows this replay (a file's text, or a link's when `link`).
// Empty when it is good, else the one-line message, naming it as `name`.
std::string watchReplay(const std::string &text, const std::string &name,
                        bool link);
// The run in progress ends at its next wait, so that another can start.
void endPageRun();

} // namespace hb
