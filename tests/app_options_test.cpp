// The command line, and the manual agreeing with --help.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using hb::parseOptions;

// The first argument of parseOptions is the command line without the program name. The second is
// the NO_COLOR setting, passed in so that no test depends on the real environment. The result
// holds an error text, empty on success, beside the options read. An absent pace stays unset
// instead of becoming a default number, so callers can tell the two apart.
TEST(Options, NoArgumentsIsThePlainGame) {
  const auto r = parseOptions({}, false);
  EXPECT_TRUE(r.error.empty());
  EXPECT_FALSE(r.options.mono);
  EXPECT_FALSE(r.options.mute);
  EXPECT_FALSE(r.options.pace.has_value());
  EXPECT_EQ(r.options.output, hb::Options::Output::automatic);
  EXPECT_FALSE(r.options.squarePixels);
}

TEST(Options, WindowOrTerminal) {
  using Output = hb::Options::Output;
  // A repeated --window is no conflict, and --square-pixels alone leaves the output automatic
  // instead of choosing the window.
  const struct {
    std::vector<std::string> args;
    Output output;
    bool squarePixels;
  } cases[] = {
      {{"--window"}, Output::window, false},
      {{"--terminal"}, Output::terminal, false},
      {{"--window", "--square-pixels", "--window"}, Output::window, true},
      {{"--square-pixels"}, Output::automatic, true},
  };
  for (const auto &c : cases) {
    const auto r = parseOptions(c.args, false);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.output, c.output) << c.args[0];
    EXPECT_EQ(r.options.squarePixels, c.squarePixels) << c.args[0];
  }
  // The arguments come in the opposite order to the names in the message, so the wording must not
  // depend on which was typed first.
  const auto both = parseOptions({"--terminal", "--window"}, false);
  EXPECT_EQ(both.error,
            "options '--window' and '--terminal' exclude each other");
}

TEST(Options, Accepted) {
  using std::chrono::milliseconds;
  // The columns after the arguments are the NO_COLOR input, then the expected mono, mute, help and
  // pace. The second row has no arguments and NO_COLOR set, and expects mono to come on by itself.
  // Paces 10 and 1000 are the ends of the accepted range; 9 and 1001 are refused in the next test.
  const struct {
    std::vector<std::string> args;
    bool noColor, mono, mute, help;
    std::optional<milliseconds> pace;
  } cases[] = {
      {{"--mono"}, false, true, false, false, {}},
      {{}, true, true, false, false, {}},
      {{"--mute", "--pace", "10"}, false, false, true, false, milliseconds(10)},
      {{"--pace=1000"}, false, false, false, false, milliseconds(1000)},
      {{"--help"}, false, false, false, true, {}},
      {{"--"}, false, false, false, false, {}},
      {{"--mute", "--"}, false, false, true, false, {}},
  };
  // One row has an empty argument list, so a failure message here must not read args[0].
  for (const auto &c : cases) {
    const auto r = parseOptions(c.args, c.noColor);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.mono, c.mono);
    EXPECT_EQ(r.options.mute, c.mute);
    EXPECT_EQ(r.options.help, c.help);
    EXPECT_EQ(r.options.pace, c.pace);
  }
}

TEST(Options, RejectedWithAOneLineReason) {
  // Some rows sit right beside a valid form. "--pace=" followed by 5 must not take the next
  // argument as its value. After "--" even a known option, or a second "--", is a plain argument
  // and refused. "0x3fa2" is six characters long, so a length check alone would let it through.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"-x"},
      {"--pace"},
      {"--pace", "9"},
      {"--pace", "1001"},
      {"--pace", "12ms"},
      {"--pace=", "5"},
      {"game"},
      {"--", "--mute"},
      {"--", "--"},
      {"--record"},
      {"--replay", ""},
      {"--force"},
      {"--check"},
      {"--record", "a", "--replay", "b"},
      {"--share"},
      {"--share", "a", "--replay", "b"},
      {"--record", "a", "--share", "b"},
      {"--challenge"},
      {"--challenge", "3fa2c"},
      {"--challenge", "3fa2c1a"},
      {"--challenge", "3fa2cg"},
      {"--challenge", "0x3fa2"},
      {"--challenge", "3fa2c1", "--daily"},
      {"--daily", "--replay", "a"},
      {"--challenge", "3fa2c1", "--share", "a"}};
  // The message reads args[0], so each row needs at least one argument.
  for (const auto &args : bad) {
    const auto r = parseOptions(args, false);
    EXPECT_FALSE(r.error.empty()) << args[0];
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

// What goes together is taken: a check and a GIF at a pace of their own,
// a replay shown in the window, NO_COLOR with a check (it asks for no
// option).
TEST(Options, TheShowingOptionsWithWhatShowsAGame) {
  // The first row spells out its type because the list's element type is deduced from it; the bare
  // braces after it then convert to that type.
  for (const std::vector<std::string> &args : {
           std::vector<std::string>{"--replay", "r", "--check", "--pace", "50"},
           {"--replay", "r", "--gif", "g.gif", "--pace", "50"},
           {"--replay", "r", "--window", "--square-pixels", "--mute"},
           {"--terminal", "--mono", "--pace", "20"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_EQ(parseOptions(args, false).error, "");
  }
  // NO_COLOR is set here, and must not be treated as a showing option typed beside --check.
  EXPECT_EQ(parseOptions({"--replay", "r", "--check"}, true).error, "");
}

TEST(Options, RecordAndReplayTakeTheirFileAndTheirCompanions) {
  const auto record =
      parseOptions({"--record", "run.replay", "--force"}, false);
  ASSERT_EQ(record.error, "");
  EXPECT_EQ(record.options.record, "run.replay");
  EXPECT_TRUE(record.options.force);
  // --check comes before the --replay it depends on, so combinations can be judged only once the
  // whole line is read.
  const auto check = parseOptions({"--check", "--replay", "run.replay"}, false);
  ASSERT_EQ(check.error, "");
  EXPECT_EQ(check.options.replay, "run.replay");
  EXPECT_TRUE(check.options.check);
  const auto share = parseOptions({"--share", "run.replay"}, false);
  ASSERT_EQ(share.error, "");
  EXPECT_EQ(share.options.share, "run.replay");
}

// --scores goes alone; --no-scores with a game played, recorded or not.
TEST(Options, ScoresAloneAndNoScoresWithAGamePlayed) {
  const auto scores = parseOptions({"--scores"}, true);
  ASSERT_EQ(scores.error, "");
  EXPECT_TRUE(scores.options.scores);
  for (const std::vector<std::string> &args : {
           std::vector<std::string>{"--no-scores"},
           {"--no-scores", "--record", "a", "--force"},
           {"--terminal", "--mute", "--pace", "20", "--no-scores"},
       }) {
    const auto r = parseOptions(args, false);
    EXPECT_EQ(r.error, "") << args.back();
    EXPECT_TRUE(r.options.noScores);
  }
  // The conflicts are tried with --scores or --no-scores both before and after the other option,
  // as the order must not matter.
  for (const std::vector<std::string> &args : {
           std::vector<std::string>{"--scores", "--mute"},
           {"--scores", "--no-scores"},
           {"--record", "a", "--scores"},
           {"--scores", "--replay", "r", "--check"},
           {"--no-scores", "--replay", "r"},
           {"--share", "r", "--no-scores"},
       }) {
    const auto r = parseOptions(args, false);
    EXPECT_NE(r.error, "") << args[0] << " " << args[1];
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

// Every long option named by --help is in the manual page, and the other way
// round.
// A code is six hexadecimal digits of either case; a game with one may be
// recorded.
TEST(Options, AChallengeIsSixHexDigits) {
  // Both spellings of 3fa2c1 must give the same number. The last two rows are the smallest and
  // largest six-digit codes, and zero counts as a real code.
  for (const auto &[text, code] :
       {std::pair<std::string, std::uint32_t>{"3fa2c1", 0x3fa2c1},
        {"3FA2C1", 0x3fa2c1},
        {"000000", 0},
        {"ffffff", 0xffffff}}) {
    const auto r = parseOptions({"--challenge", text, "--record", "r"}, false);
    ASSERT_EQ(r.error, "") << text;
    EXPECT_EQ(r.options.challenge, code) << text;
  }
  const auto daily = parseOptions({"--daily"}, false);
  EXPECT_EQ(daily.error, "");
  EXPECT_TRUE(daily.options.daily);
}

TEST(Options, ManualAndHelpNameTheSameOptions) {
  std::ifstream file(HB_TEST_SOURCE_DIR "/../docs/hull-breaker.6");
  ASSERT_TRUE(file) << "the manual page is missing";
  std::stringstream manual;
  manual << file.rdbuf();
  // The manual's source writes a hyphen as a backslash and a hyphen. Without this replacement the
  // search for two hyphens in a row would miss options written that way.
  std::string page =
      std::regex_replace(manual.str(), std::regex(R"(\\-)"), "-");
  // Collecting into a set drops repeats and order, so an option may be mentioned many times in
  // either text.
  const auto optionsIn = [](const std::string &text) {
    std::set<std::string> found;
    const std::regex option(R"(--[a-z]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
      found.insert(it->str());
    return found;
  };
  EXPECT_EQ(optionsIn(hb::usageText()), optionsIn(page));
  // Two empty sets would compare equal, so this keeps the test from passing when the pattern finds
  // nothing.
  EXPECT_FALSE(optionsIn(page).empty());
}

} // namespace
