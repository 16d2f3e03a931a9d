// hull-breaker-board: the score board's server, or with --recheck a
// re-check of every stored entry. Errors are one line on standard error:
// status 2 for the command line, 1 for anything else.
#include "board/board_options.hpp"
#include "board/day_code.hpp"
#include "board/server.hpp"
#include "board/storage.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char **argv) {
  using namespace hb::board;
  const ParsedBoardOptions parsed = parseBoardOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::cerr << "hull-breaker-board: " << parsed.error << '\n';
    return 2;
  }
  if (!parsed.settings) {
    std::fputs(parsed.text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const BoardSettings &settings = *parsed.settings;
  // A server's writes that fail are errors it answers, not a signal that
  // ends it (a file size limit, a peer gone).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    if (settings.db.starts_with("sqlite:") &&
        settings.db ==
            "sqlite:" + (settings.stateFolder / "board.sqlite").string())
      std::filesystem::create_directories(settings.stateFolder);
    const auto storage = openStorage(settings.db);
    storage->migrate();
    // The secret: the config file's, else the state folder's own.
    const std::string secret =
        settings.secret ? *settings.secret : stateSecret(settings.stateFolder);
    if (settings.recheck) {
      const RecheckCounts counts =
          recheckAll(*storage, boardRules(settings, secret));
      std::cout << "rechecked " << counts.checked
                << " submissions: " << counts.checked - counts.failed
                << " still check, " << counts.failed
                << " no longer check (marked)\n";
      return 0;
    }
    // Ended by SIGTERM or SIGINT, waited for here: blocked before the
    // server's threads start, so that they never take one.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    BoardServer server(settings, *storage, secret);
    const auto port = server.start();
    const bool six = settings.listenHost.find(':') != std::string::npos;
    std::cout << "hull-breaker-board: listening on http://" << (six ? "[" : "")
              << settings.listenHost << (six ? "]" : "") << ":" << port << "/"
              << std::endl;
    int signal = 0;
    sigwait(&ending, &signal);
    server.stop();
    return 0;
  } catch (const std::exception &e) {
    std::cerr << "hull-breaker-board: " << e.what() << '\n';
    return 1;
  }
}
