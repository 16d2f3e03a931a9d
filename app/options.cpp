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
    } else {
      result.error = "unknown option '" + arg + "'";
      return result;
    }
  }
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
         "              (default 110, two PC clock ticks)\n"
         "  --mono      monochrome rendering (also when NO_COLOR is set)\n"
         "  --mute      no sound\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n";
}

std::string versionText() { return "hull-breaker " HB_VERSION "\n"; }

} // namespace hb
