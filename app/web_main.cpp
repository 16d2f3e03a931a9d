// The program entry in a web page: the page calls hb_web_run for each run
// (again after "start again"), with the page's own options as command-line
// words; the game's own flow then runs on the web platform until it ends,
// and the page is told how. The page also takes its runs as replays, gives
// one to watch and has one checked, through the functions at the end.
#include "app/options.hpp"
#include "app/version.hpp"
#include "game/game_context.hpp"
#include "platform/web/web_page.hpp"
#include "replay/challenge_code.hpp"
#include "replay/replay_link_text.hpp"
#include "replay/replay_runs.hpp"
#include "replay/web_replays.hpp"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

extern "C" void hb_web_ended(int status, const char *message);
extern "C" void hb_web_prompt(const char *what);

namespace {

// Tells the page what the program waits for from the player, so that a tap
// means what it should there (the answer buttons go by the question the
// console tells the display of): "title", "instructions-question", "page",
// "play" or "play-again".
class PromptsForThePage final : public hb::GameObserver {
public:
  void stepEnded() override { tell("play"); }
  void endOfGameShown() override { tell("play-again"); }
  void instructionsQuestionShown() override { tell("instructions-question"); }
  void instructionPageShown() override { tell("page"); }
  // Each change once: a step ends many times a second.
  void tell(const char *what) {
    if (what != told_)
      hb_web_prompt(told_ = what);
  }

private:
  const char *told_ = nullptr;
};

// The page's arguments, one a line. (No string stream: the page's program
// takes in no stream and none of the locale's machinery that one brings.)
std::vector<std::string> words(const char *text) {
  std::vector<std::string> result;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0)
      result.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return result;
}

// Each run is recorded, or plays back the replay the page was given.
hb::ProgramEnd runGame(const hb::Options &options) {
  using namespace hb;
  platform::WebPage page;
  PageRun run(page.host(), kVersion);
  Pacing pacing = run.recordedPacing();
  if (options.pace)
    pacing.stepPeriod = *options.pace;
  PromptsForThePage prompts;
  prompts.tell("title");
  std::optional<std::uint32_t> challenge = options.challenge;
  if (options.daily)
    challenge = publicDayCode(utcDate(std::chrono::system_clock::now()));
  return run.play(page.display(), page.audio(), pacing, prompts, challenge);
}

// What the exported functions below hand back to the page (valid until the
// next call).
std::string answer;

} // namespace

// `arguments`: command-line words, one a line.
extern "C" EMSCRIPTEN_KEEPALIVE int hb_web_run(const char *arguments) {
  const auto parsed = hb::parseOptions(words(arguments), false);
  if (!parsed.error.empty()) {
    hb_web_ended(2, ("hull-breaker: " + parsed.error).c_str());
    return 2;
  }
  const hb::ProgramEnd end = runGame(parsed.options);
  hb_web_ended(end.status, end.message.c_str());
  return end.status;
}

// The run the page shows, as a replay file's text: the player's run in
// progress (as if the page went away now), the replay being watched, or
// else the last run; empty before the first.
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_replay() {
  answer = hb::pageReplayText();
  return answer.c_str();
}

// The same run as a replay link holds it (before compression); or, given
// a replay's `text`, that replay (the page's best games are kept as text).
// Empty when it is not a good replay.
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_link_text(const char *text) {
  const auto parsed =
      hb::parseReplay(text ? std::string(text) : hb::pageReplayText());
  answer = parsed.replay ? hb::replayLinkText(*parsed.replay) : "";
  return answer.c_str();
}

// The next run shows this replay (a file's bytes, or a link's when `link`),
// `length` bytes read as they are. Empty when it is good, else the
// one-line message, naming it as `name`.
extern "C" EMSCRIPTEN_KEEPALIVE const char *
hb_web_watch(const char *bytes, int length, const char *name, int link) {
  answer = hb::watchReplay(
      std::string(bytes, static_cast<std::size_t>(std::max(length, 0))), name,
      link != 0);
  return answer.c_str();
}

// The run in progress ends at its next wait, so that another can start.
extern "C" EMSCRIPTEN_KEEPALIVE void hb_web_end_run() { hb::endPageRun(); }

// The check of a replay, as --check gives it: a first line with the status
// (0 as recorded, 1 parted, 2 not a good replay), then one line per game,
// then the divergence or the error.
extern "C" EMSCRIPTEN_KEEPALIVE const char *hb_web_check(const char *text) {
  const auto parsed = hb::parseReplay(text);
  if (!parsed.replay) {
    answer = "2\n" + parsed.error + "\n";
    return answer.c_str();
  }
  std::vector<std::string> games;
  const std::string divergence = hb::checkReplay(*parsed.replay, games);
  answer = divergence.empty() ? "0\n" : "1\n";
  for (const std::string &line : games)
    answer += line + "\n";
  if (!divergence.empty())
    answer += divergence + "\n";
  return answer.c_str();
}
