#include "app/web_replays.hpp"

#include "app/replay_link.hpp"
#include "app/top_level.hpp"
#include "app/version.hpp"

#include <emscripten.h>

namespace hb {

namespace {

PageRun *current = nullptr;
// The replay the next run is to show, and what the page calls it.
std::optional<platform::Replay> toWatch;
std::string toWatchName;
// The text of the last run the page played, once it has ended.
std::string lastRun;
// What the exported functions hand back to the page (valid until the next
// call).
std::string answer;

// The run as recorded so far, closed as when the page goes away at this
// point: played back, the program ends here as it would have.
platform::Replay snapshot(const platform::RecordingHost &recorder,
                          const Pacing &pacing) {
  using platform::RunEnd;
  platform::Replay replay = recorder.finish(RunEnd{RunEnd::Kind::closed, 0},
                                            kVersion, pacing.stepPeriod);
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
  if (asked && !handed)
    return;
  inner_.waitForInput(deadline);
}

PageRun::PageRun(platform::Host &pageHost) : ending_(pageHost) {
  if (toWatch) {
    watched_ = std::move(toWatch);
    watchedName_ = toWatchName;
    toWatch.reset();
    player_.emplace(ending_, *watched_, true);
  } else {
    recorder_.emplace(ending_);
  }
  current = this;
}

PageRun::~PageRun() {
  if (current == this)
    current = nullptr;
}

platform::Host &PageRun::host() {
  return player_ ? static_cast<platform::Host &>(*player_) : *recorder_;
}

platform::CheckpointSink &PageRun::sink() {
  return player_ ? static_cast<platform::CheckpointSink &>(*player_)
                 : *recorder_;
}

std::optional<platform::Duration> PageRun::pace() const {
  if (watched_)
    return watched_->pace;
  return std::nullopt;
}

ProgramEnd PageRun::play(Program &program, const Pacing &pacing) {
  pacing_ = pacing;
  if (watched_)
    lastRun = platform::writeReplay(*watched_);
  ProgramEnd end;
  try {
    try {
      runProgram(program);
    } catch (const ProgramEnd &e) {
      end = e;
      if (player_ && !player_->endedLive())
        player_->finish(runEndOf(e, player_->handedClosed()));
    }
  } catch (const platform::ReplayStopped &) {
    return {0, "the replay was stopped", 0};
  } catch (const platform::ReplayDivergence &divergence) {
    return {1,
            watchedName_ + ": " +
                describeDivergence(divergence, program.console.cells()),
            0};
  }
  if (recorder_)
    lastRun = platform::writeReplay(recorder_->finish(
        runEndOf(end, recorder_->handedClosed()), kVersion, pacing.stepPeriod));
  if (player_ && !ending_.handed)
    return {0, "the replay has ended", 0};
  return end;
}

const char *pageReplayText() {
  if (current != nullptr && current->recorder_)
    answer =
        platform::writeReplay(snapshot(*current->recorder_, current->pacing_));
  else
    answer = lastRun; // or the replay being watched
  return answer.c_str();
}

void endPageRun() {
  if (current != nullptr)
    current->ending_.asked = true;
}

} // namespace hb

// -- What the page calls ------------------------------------------------------

// The run the page shows, as a replay file's text: the player's run in
// progress (as if the page went away now), the replay being watched, or
// else the last run; empty before the first.
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_replay() {
  return hb::pageReplayText();
}

// The same run as a replay link holds it (before compression).
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_link_text() {
  const std::string text = hb::pageReplayText();
  const auto parsed = hb::platform::parseReplay(text);
  hb::answer = parsed.replay ? hb::replayLinkText(*parsed.replay) : "";
  return hb::answer.c_str();
}

// The next run shows this replay (a file's text, or a link's when `link`).
// Empty when it is good, else the one-line message, naming it as `name`.
extern "C" EMSCRIPTEN_KEEPALIVE const char *
hb_web_watch(const char *text, const char *name, int link) {
  const std::string expanded =
      link != 0 ? hb::expandLinkText(text) : std::string(text);
  auto parsed = hb::platform::parseReplay(expanded);
  hb::answer.clear();
  if (!parsed.replay) {
    hb::answer = std::string(name) + ": " + parsed.error;
    return hb::answer.c_str();
  }
  hb::toWatch = std::move(parsed.replay);
  hb::toWatchName = name;
  return hb::answer.c_str();
}

// The run in progress ends at its next wait, so that another can start.
extern "C" EMSCRIPTEN_KEEPALIVE void hb_web_end_run() { hb::endPageRun(); }

// The check of a replay, as --check gives it: a first line with the status
// (0 as recorded, 1 parted, 2 not a good replay), then one line per game,
// then the divergence or the error.
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_check(const char *text) {
  const auto parsed = hb::platform::parseReplay(text);
  if (!parsed.replay) {
    hb::answer = "2\n" + parsed.error + "\n";
    return hb::answer.c_str();
  }
  std::vector<std::string> games;
  const std::string divergence = hb::checkReplay(*parsed.replay, games);
  hb::answer = divergence.empty() ? "0\n" : "1\n";
  for (const std::string &line : games)
    hb::answer += line + "\n";
  if (!divergence.empty())
    hb::answer += divergence + "\n";
  return hb::answer.c_str();
}
