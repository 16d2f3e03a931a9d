#include "app/options.hpp"

#include <charconv>

namespace hb {

namespace {
constexpr int kMinPaceMs = 10;
constexpr int kMaxPaceMs = 1000;

std::optional<int> parsePace(const std::string &text) {
  int value = 0;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < kMinPaceMs ||
      value > kMaxPaceMs)
    return std::nullopt;
  return value;
}
std::string replayOptionsError(const Options &o) {
  if (!o.record.empty() && !o.replay.empty())
    return "give either '--record' or '--replay', not both";
  if (o.force && o.record.empty())
    return "option '--force' goes with '--record FILE'";
  if (o.check && o.replay.empty())
    return "option '--check' goes with '--replay FILE'";
  if (!o.share.empty() && (!o.record.empty() || !o.replay.empty()))
    return "option '--share' goes alone, without '--record' or '--replay'";
  return {};
}
} // namespace

OptionsResult parseOptions(const std::vector<std::string> &args, bool noColor) {
  OptionsResult result;
  Options &o = result.options;
  o.mono = noColor;
  bool optionsEnded = false; // after "--" every argument is an operand
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (optionsEnded) {
      result.error = "unexpected argument '" + arg + "'";
      return result;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--mono") {
      o.mono = true;
    } else if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--window" || arg == "--terminal") {
      const auto output = arg == "--window" ? Options::Output::window
                                            : Options::Output::terminal;
      if (o.output != Options::Output::automatic && o.output != output) {
        result.error = "options '--window' and '--terminal' exclude each other";
        return result;
      }
      o.output = output;
    } else if (arg == "--square-pixels") {
      o.squarePixels = true;
    } else if (arg == "--pace" || arg.starts_with("--pace=")) {
      std::string value;
      if (arg == "--pace") {
        if (i + 1 == args.size()) {
          result.error = "option '--pace' needs a value in milliseconds";
          return result;
        }
        value = args[++i];
      } else {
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
      if (i + 1 == args.size() || args[i + 1].empty()) {
        result.error = "option '" + arg + "' needs a file name";
        return result;
      }
      (arg == "--record"   ? o.record
       : arg == "--replay" ? o.replay
                           : o.share) = args[++i];
    } else if (arg == "--force") {
      o.force = true;
    } else if (arg == "--check") {
      o.check = true;
    } else {
      result.error = "unknown option '" + arg + "'";
      return result;
    }
  }
  result.error = replayOptionsError(o);
  return result;
}

std::string usageText() {
  return "Usage: hull-breaker [OPTION]...\n"
         "Sink the submarines: a real-time arcade game for an 80 x 25 "
         "terminal.\n"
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
         "  --mono      monochrome rendering (also when NO_COLOR is set)\n"
         "  --mute      no sound\n"
         "  --record FILE\n"
         "              write a replay of the run to FILE; with --force over\n"
         "              a file that exists\n"
         "  --replay FILE\n"
         "              show the run recorded in FILE (any key but Ctrl-S\n"
         "              stops it), or in a replay link (an address with\n"
         "              #replay=..., or that fragment alone);\n"
         "              with --check, check it headless and say how it ends\n"
         "  --share FILE\n"
         "              print the replay link's fragment (#replay=...) for\n"
         "              the run recorded in FILE\n"
         "  --window    play in a window of its own, drawn as the PC drew its\n"
         "              text screen (the default without a terminal when a\n"
         "              display is there); Alt+Enter or F11 for full screen\n"
         "  --terminal  play in the terminal\n"
         "  --square-pixels  show the window's 720 x 400 pixels square, not\n"
         "              stretched to the PC monitor's 4:3\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n";
}

std::string versionText() { return "hull-breaker " HB_VERSION "\n"; }

} // namespace hb
