// The program entry in a web page: the page calls hb_web_run for each run
// (again after "start again"), with the page's own options as command-line
// words; the game's own flow then runs on the web platform until it ends,
// and the page is told how.
#include "app/options.hpp"
#include "app/top_level.hpp"
#include "app/web_replays.hpp"
#include "console/console.hpp"
#include "console/platform/web/web_page.hpp"
#include "game/program.hpp"

#include <emscripten.h>

#include <sstream>
#include <string>
#include <vector>

extern "C" void hb_web_ended(int status, const char *message);
extern "C" void hb_web_prompt(const char *what);

namespace {

// Tells the page what the program waits for from the player, so that it
// shows the controls for that (the answer buttons at a question): "title",
// "instructions-question", "page", "play" or "play-again".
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

std::vector<std::string> words(const char *text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string word; std::getline(in, word, '\n');)
    if (!word.empty())
      result.push_back(word);
  return result;
}

// Each run is recorded, or plays back the replay the page was given.
hb::ProgramEnd runGame(const hb::Options &options) {
  using namespace hb;
  platform::WebPage page;
  PageRun run(page.host());
  Console console(run.host(), page.display(), page.audio());
  Pacing pacing;
  if (const auto pace = run.pace())
    pacing.stepPeriod = *pace;
  if (options.pace)
    pacing.stepPeriod = *options.pace;
  Program program(console, pacing);
  PromptsForThePage prompts;
  CheckpointTaker checkpoints(program, run.sink());
  BothObservers observers(prompts, checkpoints);
  program.observer = &observers;
  prompts.tell("title");
  return run.play(program, pacing);
}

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
