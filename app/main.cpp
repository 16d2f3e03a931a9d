// The program entry: the command line, the platform for this run, then the
// game's own flow on the console.
#include "app/options.hpp"
#include "app/top_level.hpp"
#include "console/platform/audio/audio.hpp"
#include "console/platform/terminal/terminal.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

// Standard input, output and error open, on /dev/null where they were
// closed, before anything else is opened: otherwise the next descriptor
// opened (a pipe, a sound device) would take one of their numbers and be
// read or written as that stream. Each is opened the wrong way round
// (input for writing, output for reading), so that using it still fails
// as a closed one does.
void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1)
      continue;
    const int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null < 0)
      std::_Exit(2); // nowhere to say so
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The help or the version on standard output, and whether it got there:
// a write that fails is reported, as the standard tools do.
int printText(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return 0;
  const int error = errno;
  std::fprintf(stderr, "hull-breaker: write error: %s\n", std::strerror(error));
  return 1;
}

int runGame(const hb::Options &options) {
  using namespace hb;
  if (!platform::isTerminal()) {
    std::cerr << "hull-breaker: standard input and output must be a "
                 "terminal\n";
    return 2;
  }
  ProgramEnd end;
  {
    // The sound device first, while standard error is still the user's and
    // no signal is caught yet: its opening is waited for only briefly, and a
    // signal meanwhile ends the program at once.
    const auto audio = platform::openAudio(options.mute);
    std::unique_ptr<platform::TerminalSession> terminal;
    try {
      terminal = std::make_unique<platform::TerminalSession>(
          platform::TerminalOptions{options.mono});
    } catch (const platform::TerminalError &error) {
      std::cerr << "hull-breaker: " << error.what() << '\n';
      return 2;
    }
    Console console(terminal->host(), terminal->display(), *audio);
    Pacing pacing;
    if (options.pace)
      pacing.stepPeriod = *options.pace;
    Program program(console, pacing);
    try {
      runProgram(program);
    } catch (const ProgramEnd &e) {
      end = e;
    }
    terminal->restore();
  }
  if (!end.message.empty())
    (end.status == 0 ? std::cout : std::cerr) << end.message << std::endl;
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  if (platform::soundLeftBehind()) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(end.status);
  }
  return end.status;
}

} // namespace

int main(int argc, char **argv) {
  openStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char *noColor = std::getenv("NO_COLOR");
  const auto parsed =
      hb::parseOptions(args, noColor != nullptr && noColor[0] != '\0');
  if (!parsed.error.empty()) {
    std::cerr << "hull-breaker: " << parsed.error << '\n' << hb::usageText();
    return 2;
  }
  if (parsed.options.help)
    return printText(hb::usageText());
  if (parsed.options.version)
    return printText(hb::versionText());
  return runGame(parsed.options);
}
