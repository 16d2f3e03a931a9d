/*
 * Turns the command line into an Options value or one line of error, and holds the help and
 * version texts. parseOptions walks the arguments once from left to right, checks each value as it
 * meets it and stops at the first error. Only after the walk do the group checks look at
 * combinations, so the order in which options were typed does not matter to them. They run in a
 * fixed order, the first message wins, and later checks count on what earlier ones have already
 * refused. ShowingOptions records what was typed, apart from the settings in Options, because the
 * environment can turn on monochrome too.
 */
#include "app/options.hpp"
#include "app/version.hpp"
#include "replay/challenge_code.hpp"

#include <charconv>

namespace hb {

namespace {
// Both bounds are allowed values. The error message is built from them, but usageText spells them
// out by hand and must be changed along with them.
constexpr int kMinPaceMs = 10;
constexpr int kMaxPaceMs = 1000;

// The number must fill the whole text: "100ms" stops before the end and is refused, as are an
// empty text, a leading space or plus sign, and a number too large for an int. Of plain numbers, 9
// and 1001 are refused, 10 and 1000 taken.
std::optional<int> parsePace(const std::string &text) {
  int value = 0;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < kMinPaceMs ||
      value > kMaxPaceMs)
    return std::nullopt;
  return value;
}
// An input point (a whole number) or seconds ("12s", "12.5s", up to
// thousandths).
std::optional<RunMoment> parseMoment(const std::string &text) {
  // Exactly one of the two forms is filled in: `point` for a whole number, `time` for seconds.
  // gifOptionsError tells them apart by whether `point` has a value.
  RunMoment m;
  const char *end = text.data() + text.size();
  if (!text.ends_with('s')) {
    // Unsigned, so from_chars refuses a minus sign and no test for negative numbers is needed.
    std::uint64_t point = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, point);
    if (ec != std::errc{} || ptr != end)
      return std::nullopt;
    m.point = point;
    return m;
  }
  // Leaves the "s" out of what is read; "s" alone then has no digits and is refused.
  --end;
  long whole = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, whole);
  // The upper limit also keeps the sum in milliseconds small: 1,000,000 seconds and 999
  // thousandths make 1,000,000,999, which fits a 32-bit long.
  if (ec != std::errc{} || ptr == text.data() || whole < 0 || whole > 1'000'000)
    return std::nullopt;
  long thousandths = 0;
  if (ptr != end) {
    // The length counts the point itself, so 2 to 4 characters mean one to three digits: "12.s"
    // and "12.5000s" are refused.
    if (*ptr != '.' || end - ptr < 2 || end - ptr > 4)
      return std::nullopt;
    // Runs three times whatever the number of digits and puts 0 for each one missing, so that the
    // result is in thousandths: for "12.5s" it goes 5, 50, 500, and the moment is 12,500 ms. A
    // character is read only while `d` is before `end`.
    for (const char *d = ptr + 1; d < ptr + 4; ++d) {
      if (d < end && (*d < '0' || *d > '9'))
        return std::nullopt;
      thousandths = thousandths * 10 + (d < end ? *d - '0' : 0);
    }
  }
  m.time = std::chrono::milliseconds(whole * 1000 + thousandths);
  return m;
}

std::string gifOptionsError(const Options &o) {
  if (o.gif.empty()) {
    if (o.gifFourByThree)
      return "option '--gif-scale' goes with '--gif FILE'";
    if (o.from || o.to)
      return "options '--from' and '--to' go with '--gif FILE'";
    return {};
  }
  if (o.replay.empty())
    return "option '--gif' goes with '--replay FILE'";
  if (o.check)
    return "give either '--check' or '--gif', not both";
  // Compared only when both are points or both are times; a point and a number of seconds have no
  // common measure until the run is played, so such a pair passes here. Equal moments are refused,
  // since the span between them would be empty.
  if (o.from && o.to && o.from->point.has_value() == o.to->point.has_value() &&
      (o.from->point ? *o.from->point >= *o.to->point
                     : o.from->time >= o.to->time))
    return "'--to' must come after '--from'";
  return {};
}

// The options that say how a game is shown and heard, as given on the
// command line (--mono by NO_COLOR alone is not one).
struct ShowingOptions {
  bool mono = false, mute = false, window = false, terminal = false,
       squarePixels = false, pace = false;
};

// One rule for them all: they go with a game played or a replay shown,
// which has a screen and a sound, and not with a check, a link or a GIF;
// the pace goes with everything that plays a run (a check and a GIF
// too), the square pixels with the window, the monochrome with the
// terminal.
std::string showingOptionsError(const Options &o, const ShowingOptions &s) {
  // Stays null for a game, a recording or a replay shown, and then the options in the table below
  // are free to use. Pairs such as '--check' with '--gif' have been refused before this check
  // runs.
  const char *alone = o.check             ? "--check"
                      : !o.share.empty()  ? "--share"
                      : !o.gif.empty()    ? "--gif"
                      : !o.submit.empty() ? "--submit"
                                          : nullptr;
  // When several are given, the message names the first in this table, not the first typed.
  const struct {
    bool given;
    const char *name;
  } shown[] = {{s.window, "--window"},
               {s.terminal, "--terminal"},
               {s.squarePixels, "--square-pixels"},
               {s.mono, "--mono"},
               {s.mute, "--mute"}};
  if (alone != nullptr)
    for (const auto &option : shown)
      if (option.given)
        return std::string("option '") + option.name +
               "' goes with a game or a replay shown, not with '" + alone + "'";
  // Only '--share' needs a test here: '--submit' with a pace is already refused by
  // submitOptionsError, which runs earlier.
  if (s.pace && !o.share.empty())
    return "option '--pace' goes with a game, a replay, '--check' or "
           "'--gif', not with '--share'";
  // Refused only when the terminal was asked for by name. With neither output named the run may
  // still come up in a window, so '--square-pixels' alone passes.
  if (s.squarePixels && s.terminal)
    return "option '--square-pixels' is the window's: it goes with "
           "'--window', not '--terminal'";
  // Looks at what was typed, not at o.mono, so that NO_COLOR in the environment does not make
  // '--window' an error.
  if (s.mono && s.window)
    return "option '--mono' is the terminal's: it goes with '--terminal', "
           "not '--window'";
  return {};
}

// A challenge names a new game: a replay, a link or a GIF plays the one
// recorded, whose challenge (if any) its file holds.
std::string challengeOptionsError(const Options &o) {
  if (!o.challenge && !o.daily)
    return {};
  const char *name = o.daily ? "--daily" : "--challenge";
  if (o.challenge && o.daily)
    return "give either '--challenge' or '--daily', not both";
  // At most one of the two is set by now, as replayOptionsError refuses both together, so the
  // message can name the one that is. A GIF needs no test of its own: it requires '--replay'.
  if (!o.replay.empty() || !o.share.empty())
    return std::string("option '") + name +
           "' goes with a new game, not with '" +
           (o.replay.empty() ? "--share" : "--replay") +
           "' (a replay holds its own challenge)";
  return {};
}

// A submission goes alone, with the board and the name; the board also
// gives --daily its code.
std::string submitOptionsError(const Options &o) {
  if (!o.name.empty() && o.submit.empty())
    return "option '--name' goes with '--submit'";
  // The only option of this group that is of use without '--submit': '--daily' may take its code
  // from the board.
  if (!o.board.empty() && o.submit.empty() && !o.daily)
    return "option '--board' goes with '--submit' or '--daily'";
  // '--gif', '--check' and '--force' are missing from this list because replayOptionsError has
  // already tied each of them to '--replay' or '--record', which are in it. The options for screen
  // and sound are left to showingOptionsError.
  if (!o.submit.empty() &&
      (!o.record.empty() || !o.replay.empty() || !o.share.empty() ||
       o.challenge || o.daily || o.pace))
    return "option '--submit' goes alone, with '--board' and '--name'";
  return {};
}

// Runs first of the group checks. The others rely on it: after it, a check or a GIF implies a
// replay, and of record, replay and share at most one is given.
std::string replayOptionsError(const Options &o) {
  if (!o.record.empty() && !o.replay.empty())
    return "give either '--record' or '--replay', not both";
  if (o.force && o.record.empty() && o.gif.empty())
    return "option '--force' goes with '--record FILE' or '--gif FILE'";
  if (o.check && o.replay.empty())
    return "option '--check' goes with '--replay FILE'";
  if (!o.share.empty() && (!o.record.empty() || !o.replay.empty()))
    return "option '--share' goes alone, without '--record' or '--replay'";
  return gifOptionsError(o);
}

// --scores goes alone; --no-scores goes with a game played, the only run
// that keeps scores.
std::string scoresOptionsError(const Options &o, const ShowingOptions &s) {
  // Monochrome is taken from what was typed, so '--scores' still works where NO_COLOR is set.
  // '--gif' is covered by '--replay', which it needs.
  const bool others = !o.record.empty() || !o.replay.empty() ||
                      !o.share.empty() || o.check || o.force || s.mono ||
                      o.challenge || o.daily || s.mute || s.window ||
                      s.terminal || s.squarePixels || s.pace;
  if (o.scores && (others || o.noScores))
    return "option '--scores' goes alone";
  if (o.noScores && (!o.replay.empty() || !o.share.empty()))
    return "option '--no-scores' goes with a game played, not with "
           "'--replay' or '--share'";
  return {};
}
} // namespace

// An empty `error` means the options can be used; after an error they may be only partly filled.
// `suggestHelp` is set only for arguments the program does not know, not for bad values or
// combinations.
OptionsResult parseOptions(const std::vector<std::string> &args, bool noColor) {
  OptionsResult result;
  Options &o = result.options;
  // The starting value from the environment; '--mono' can only turn it on, and no option turns it
  // off.
  o.mono = noColor;
  bool optionsEnded = false; // after "--" every argument is an operand
  ShowingOptions showing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded) {
      // The program takes no operands, so whatever follows "--" is an error, even the name of a
      // real option. A "--" at the very end passes.
      result.error = "unexpected argument '" + arg + "'";
      result.suggestHelp = true;
      return result;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Does not end the walk: '--help' followed by an unknown option is still an error, and main
      // looks at this flag only when there is none.
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--mono") {
      o.mono = showing.mono = true;
    } else if (arg == "--mute") {
      o.mute = showing.mute = true;
    } else if (arg == "--window" || arg == "--terminal") {
      (arg == "--window" ? showing.window : showing.terminal) = true;
      const auto output = arg == "--window" ? Options::Output::window
                                            : Options::Output::terminal;
      // Saying the same output twice is accepted; only a change from one to the other is refused,
      // whichever came first.
      if (o.output != Options::Output::automatic && o.output != output) {
        result.error = "options '--window' and '--terminal' exclude each other";
        return result;
      }
      o.output = output;
    } else if (arg == "--square-pixels") {
      o.squarePixels = showing.squarePixels = true;
    } else if (arg == "--pace" || arg.starts_with("--pace=")) {
      showing.pace = true;
      std::string value;
      if (arg == "--pace") {
        if (i + 1 == args.size()) {
          result.error = "option '--pace' needs a value in milliseconds";
          return result;
        }
        // The index moves on, here and in the branches below, so that the loop does not take the
        // value for an option.
        value = args[++i];
      } else {
        // 7 is the length of "--pace=". With nothing after it the value is empty, and parsePace
        // refuses it.
        value = arg.substr(7);
      }
      const auto ms = parsePace(value);
      if (!ms) {
        result.error = "invalid pace '" + value + "': give milliseconds from " +
                       std::to_string(kMinPaceMs) + " to " +
                       std::to_string(kMaxPaceMs);
        return result;
      }
      o.pace = std::chrono::milliseconds(*ms);
    } else if (arg == "--record" || arg == "--replay" || arg == "--share") {
      // An empty name is refused because an empty string in Options means that the option was not
      // given. The next argument is taken whatever it looks like: '--record --force' records to a
      // file called "--force". Of a repeated option the last name counts.
      if (i + 1 == args.size() || args[i + 1].empty()) {
        result.error = "option '" + arg + "' needs a file name";
        return result;
      }
      (arg == "--record"   ? o.record
       : arg == "--replay" ? o.replay
                           : o.share) = args[++i];
    } else if (arg == "--gif") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        result.error = "option '--gif' needs a file name";
        return result;
      }
      o.gif = args[++i];
    } else if (arg == "--gif-scale") {
      // A missing value becomes an empty one, which the test below refuses, so both mistakes share
      // one message.
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      if (value != "1:1" && value != "4:3") {
        result.error = "option '--gif-scale' takes 1:1 (720 x 400) or 4:3 "
                       "(720 x 540)";
        return result;
      }
      // Assigned for either value, so that a later 1:1 takes back an earlier 4:3.
      o.gifFourByThree = value == "4:3";
    } else if (arg == "--from" || arg == "--to") {
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      const auto moment = parseMoment(value);
      if (!moment) {
        result.error = "invalid moment '" + value + "' for '" + arg +
                       "': give an input point (a whole number) or seconds "
                       "(12s, 12.5s)";
        return result;
      }
      (arg == "--from" ? o.from : o.to) = moment;
    } else if (arg == "--challenge") {
      // As with the moments above, a missing code reads as an empty one and is reported as
      // invalid.
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      o.challenge = parseChallengeCode(value);
      if (!o.challenge) {
        result.error = "invalid challenge code '" + value +
                       "': a code is six hexadecimal digits, such as 3fa2c1";
        return result;
      }
    } else if (arg == "--daily") {
      o.daily = true;
    } else if (arg == "--submit" || arg == "--board" || arg == "--name") {
      // Here too an empty value would look like an option not given, and would slip past the
      // checks in submitOptionsError.
      if (i + 1 == args.size() || args[i + 1].empty()) {
        result.error = "option '" + arg + "' needs " +
                       (arg == "--submit"  ? "a replay (a file, a link or "
                                             "best:N)"
                        : arg == "--board" ? "the board's address"
                                           : "your name on the board");
        return result;
      }
      (arg == "--submit"  ? o.submit
       : arg == "--board" ? o.board
                          : o.name) = args[++i];
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--scores") {
      o.scores = true;
    } else if (arg == "--no-scores") {
      o.noScores = true;
    } else if (!arg.starts_with("-")) {
      // A file named alone: most likely a replay to show.
      result.error = "unexpected argument '" + arg +
                     "' (did you mean --replay " + arg + "?)";
      result.suggestHelp = true;
      return result;
    } else {
      result.error = "unknown option '" + arg + "'";
      result.suggestHelp = true;
      return result;
    }
  }
  // Each check runs only while no error is known, so one message comes out. The order matters:
  // moving replayOptionsError from the front would let through combinations that the later checks
  // leave to it.
  result.error = replayOptionsError(o);
  if (result.error.empty())
    result.error = scoresOptionsError(o, showing);
  if (result.error.empty())
    result.error = challengeOptionsError(o);
  if (result.error.empty())
    result.error = submitOptionsError(o);
  if (result.error.empty())
    result.error = showingOptionsError(o, showing);
  return result;
}

// One string literal, joined from its pieces by the compiler, so every line needs its own "\n"; a
// piece without one runs on into the next, as where a sentence is split to fit the source. Ranges,
// picture sizes and defaults are typed in here and do not follow the code.
std::string usageText() {
  return "Usage: hull-breaker [OPTION]...\n"
         "Sink the submarines: a real-time arcade game on an 80 x 25 text "
         "screen,\n"
         "in a terminal or in a window of its own.\n"
         "\n"
         "Keys: Down arrow (or the keypad's 2) drops a charge; any key "
         "starts;\n"
         "y/n answer the questions. Ctrl-C is the break key: at the title "
         "and the\n"
         "questions it counts as a key, in play the game ends with *Break* "
         "at the\n"
         "next hit; Ctrl-C twice within a second ends the game at once. "
         "Ctrl-S (or\n"
         "Pause) pauses it until the next key; Ctrl-Z suspends it.\n"
         "\n"
         "Options:\n"
         "  --pace MS   milliseconds between two destroyer steps, 10 to 1000\n"
         "              (default two PC clock ticks, 109.85 ms)\n"
         "  --mono      the terminal's monochrome rendering (also when\n"
         "              NO_COLOR is set and not empty)\n"
         "  --mute      no sound\n"
         "  --record FILE\n"
         "              write a replay of the run to FILE (as it goes, to\n"
         "              FILE.partial-PID until it ends); with --force over a\n"
         "              file that exists\n"
         "  --replay FILE\n"
         "              show the run recorded in FILE (any key but Ctrl-S\n"
         "              stops it), or in a replay link (an address with\n"
         "              #replay=..., or that fragment alone);\n"
         "              with --check, check it headless and say how it ends\n"
         "              (a run that crashed: up to the crash)\n"
         "  --gif OUT   with --replay: write the run as an animated GIF to "
         "OUT\n"
         "              (720 x 400, each picture held as long as the game\n"
         "              held it); with --force over a file that exists\n"
         "  --gif-scale 1:1|4:3\n"
         "              the GIF's pixels square (1:1, the default) or\n"
         "              stretched to the PC monitor's 4:3 (720 x 540)\n"
         "  --from WHEN, --to WHEN\n"
         "              only that span of the run in the GIF: an input\n"
         "              point (a number) or seconds from its start (12.5s)\n"
         "  --challenge CODE\n"
         "              play the game a six-digit challenge code names\n"
         "              (3fa2c1): the same submarines for the same presses\n"
         "              for every player of the code\n"
         "  --daily     play today's game: the challenge of the day (UTC)\n"
         "  --submit FILE|LINK|best:N\n"
         "              send a replay (a file, a link, or the Nth entry of\n"
         "              --scores) to a score board, which checks it and\n"
         "              ranks its games; prints the rank and the entry's\n"
         "              address, or the board's reason (status 1)\n"
         "  --board URL the board (else HULL_BREAKER_BOARD, else the board\n"
         "              line of the data folder's board.conf); with --daily,\n"
         "              the board's own code of the day\n"
         "  --name NAME your name on the board, once: it is kept with a key\n"
         "              made for you in the data folder's board.conf\n"
         "  --share FILE\n"
         "              print the replay link's fragment (#replay=...) for\n"
         "              the run recorded in FILE\n"
         "  --window    play in a window of its own, drawn as the PC drew its\n"
         "              text screen (the default without a terminal when a\n"
         "              display is there); Alt+Enter or F11 for full screen\n"
         "  --terminal  play in the terminal\n"
         "  --square-pixels  show the window's 720 x 400 pixels square, not\n"
         "              stretched to the PC monitor's 4:3\n"
         "  --scores    print the tables of best scores kept in the data\n"
         "              folder ($XDG_DATA_HOME/hull-breaker, by default\n"
         "              ~/.local/share/hull-breaker) and exit\n"
         "  --no-scores keep no scores for this run: nothing is written\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n";
}

// Brings its own line end, since main's printText writes the text as it stands.
std::string versionText() {
  return std::string("hull-breaker ") + kVersion + "\n";
}

} // namespace hb
