/*
 * Lets the page watch, save and end runs of the program. A PageRun takes up the waiting replay
 * when constructed, or else records; play then drives the program through that player or recorder
 * and turns the outcome into the end the page reports. The free functions reach the latest run
 * through a shared pointer, and a replay to watch waits in a variable, so watchReplay must come
 * before the PageRun that shows it.
 */
#include "replay/web_replays.hpp"

#include "replay/challenge_code.hpp"
#include "replay/program_run.hpp"
#include "replay/replay_link_text.hpp"

namespace hb {

namespace {

PageRun *current = nullptr;
// The replay the next run is to show, and what the page calls it.
std::optional<Replay> toWatch;
std::string toWatchName;
// The text of the last run the page played, once it has ended.
std::string lastRun;

// The run as recorded so far, closed as when the page goes away at this
// point: played back, the program ends here as it would have.
Replay snapshot(const RecordingHost &recorder, const std::string &version,
                const Pacing &pacing) {
  Replay replay = recorder.finish(RunEnd{RunEnd::Kind::closed, 0}, version,
                                  pacing.stepPeriod);
  // The last entry is the run's end. The closed event goes in just before it at the same point: a
  // list ending with the end at point 50 then ends with closed at 50, end at 50.
  const std::uint64_t point = replay.entries.back().point;
  replay.entries.insert(
      replay.entries.end() - 1,
      {point, platform::InputEvent{platform::InputEvent::Kind::closed, {}, 0},
       0});
  return replay;
}

} // namespace

void PageRun::Ending::pollInput(std::vector<platform::InputEvent> &events) {
  inner_.pollInput(events);
  if (asked && !handed) {
    handed = true;
    events.push_back({platform::InputEvent::Kind::closed, {}, 0});
  }
}

void PageRun::Ending::waitForInput(platform::Time deadline) {
  // An undelivered request must not sit out the deadline: returning at once lets the next poll
  // hand the event over.
  if (asked && !handed)
    return;
  inner_.waitForInput(deadline);
}

PageRun::PageRun(platform::Host &pageHost, std::string programVersion)
    : ending_(pageHost), version_(std::move(programVersion)) {
  if (toWatch) {
    watched_ = std::move(toWatch);
    watchedName_ = toWatchName;
    // A moved-from optional still counts as full, so without this the next run would take up an
    // emptied replay.
    toWatch.reset();
    player_.emplace(ending_, *watched_, true);
  } else {
    recorder_.emplace(ending_);
  }
  current = this;
}

PageRun::~PageRun() {
  // A newer run may have registered itself already, and its registration must stay.
  if (current == this)
    current = nullptr;
}

platform::Host &PageRun::host() {
  return player_ ? static_cast<platform::Host &>(*player_) : *recorder_;
}

CheckpointSink &PageRun::sink() {
  return player_ ? static_cast<CheckpointSink &>(*player_) : *recorder_;
}

Pacing PageRun::recordedPacing() const {
  return watched_ ? replayPacing(*watched_) : Pacing{};
}

ProgramEnd PageRun::play(platform::Display &display, platform::Audio &audio,
                         const Pacing &pacing, GameObserver &prompts,
                         std::optional<std::uint32_t> challenge) {
  pacing_ = pacing;
  if (watched_) {
    // Set before the run starts, so the page can save the replay while it is still being watched.
    lastRun = writeReplay(*watched_);
    challenge = watched_->challenge;
  }
  if (recorder_)
    recorder_->setChallenge(challenge);
  if (challenge)
    display.showChallenge(challengeCodeText(*challenge));
  ProgramRun run(host(), display, audio, pacing, &sink(), challenge);
  BothObservers observers(prompts, *run.checkpoints());
  run.program().observer = &observers;
  const RunEnding ending = run.play(player_ ? &*player_ : nullptr);
  if (ending.replayStopped)
    return {0, "the replay was stopped", 0};
  // Reaching the recorded crash is a faithful playback, hence status 0; a divergence gives 1.
  if (ending.crash)
    return {0, crashLine(*ending.crash), 0};
  if (!ending.divergence.empty())
    return {1, watchedName_ + ": " + ending.divergence, 0};
  const ProgramEnd end = ending.end.value_or(ProgramEnd{});
  if (recorder_)
    lastRun = writeReplay(recorder_->finish(
        runEndOf(end, recorder_->handedClosed()), version_, pacing.stepPeriod));
  if (player_ && !ending_.handed)
    return {0, "the replay has ended", 0};
  return end;
}

std::string pageReplayText() {
  if (current != nullptr && current->recorder_)
    return writeReplay(
        snapshot(*current->recorder_, current->version_, current->pacing_));
  return lastRun; // or the replay being watched
}

std::string watchReplay(const std::string &text, const std::string &name,
                        bool link) {
  ReplayParse parsed = parseReplay(link ? expandLinkText(text) : text);
  // A failed parse leaves a replay already waiting in place.
  if (!parsed.replay)
    return name + ": " + parsed.error;
  toWatch = std::move(parsed.replay);
  toWatchName = name;
  return {};
}

void endPageRun() {
  if (current != nullptr)
    current->ending_.asked = true;
}

} // namespace hb
