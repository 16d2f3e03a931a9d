// The page's replays: every run in the page recorded in memory as it goes
// (the page may save it at any time), a replay the page was given played
// back at its pace instead, and a run the page ends so that another can
// start.
#pragma once

#include "app/replay_runs.hpp"
#include "console/platform/replay/replay_host.hpp"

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
  // The replay the page asked to watch, if any, is taken up by this run.
  explicit PageRun(platform::Host &pageHost);
  ~PageRun();
  PageRun(const PageRun &) = delete;
  PageRun &operator=(const PageRun &) = delete;

  platform::Host &host();
  platform::CheckpointSink &sink();
  // The watched replay's pace, or none for a game of the player's.
  std::optional<platform::Duration> pace() const;
  // Runs the program to its end, as the page is to report it. The run (or
  // the replay it shows) is the one the page saves and shares.
  ProgramEnd play(Program &program, const Pacing &pacing);

private:
  // The page's own host, with the one event the page can add: the run is
  // to end (as when a terminal goes away).
  class Ending final : public platform::Host {
  public:
    explicit Ending(platform::Host &inner) : inner_(inner) {}
    platform::Time now() override { return inner_.now(); }
    platform::WallTime wallClock() override { return inner_.wallClock(); }
    void pollInput(std::vector<platform::InputEvent> &events) override;
    void waitForInput(platform::Time deadline) override;
    void inputPoint(std::uint64_t n) override { inner_.inputPoint(n); }
    bool asked = false, handed = false;

  private:
    platform::Host &inner_;
  };

  Ending ending_;
  std::optional<platform::Replay> watched_;
  std::string watchedName_;
  std::optional<platform::RecordingHost> recorder_;
  std::optional<platform::ReplayHost> player_;
  Pacing pacing_;

  friend const char *pageReplayText();
  friend void endPageRun();
};

} // namespace hb
