/*
 * Keeps the ranks of submitted games in a text file: a header, then one line per game with its
 * fields split by spaces. Noting games reads the file into a map keyed by replay and game number,
 * merges the new ones and rewrites it whole. Writers take turns by a lock; readers take none, as a
 * rename swaps the file.
 */
#include "app/submitted_games.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace hb {

namespace {

constexpr const char *kHeader = "hull-breaker submitted 1";

std::string fileOf(const std::string &folder) {
  return folder + "/submitted.txt";
}

// A replay's name as the table keeps it: a plain file name.
bool plainName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find(' ') == std::string::npos && name != "." && name != "..";
}

} // namespace

std::map<std::pair<std::string, int>, SubmittedGame>
readSubmittedGames(const std::string &folder) {
  std::map<std::pair<std::string, int>, SubmittedGame> games;
  std::ifstream in(fileOf(folder));
  std::string line;
  // A missing file or another header reads as no games.
  if (!std::getline(in, line) || line != kHeader)
    return games;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SubmittedGame g;
    // A line short of a field or with a bad number is skipped; of two lines for one game, the
    // later wins.
    if (fields >> g.replay >> g.game >> g.rank >> g.url && plainName(g.replay))
      games[{g.replay, g.game}] = g;
  }
  return games;
}

bool noteSubmittedGames(const std::string &folder,
                        const std::vector<SubmittedGame> &games,
                        std::string &error) {
  const std::string path = fileOf(folder);
  // The lock has its own file because the rename below replaces the noted one. It is held from the
  // read to the rename, so no other writer's lines are lost between.
  const int lock =
      ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    error = "cannot lock '" + path + "': " + std::strerror(errno);
    if (lock >= 0)
      ::close(lock);
    return false;
  }
  auto noted = readSubmittedGames(folder);
  // A new rank replaces the old one; a url with a space or newline would break the line format, so
  // that game is left out.
  for (const SubmittedGame &g : games)
    if (plainName(g.replay) && g.url.find_first_of(" \n") == std::string::npos)
      noted[{g.replay, g.game}] = g;
  std::string text = std::string(kHeader) + "\n";
  for (const auto &[key, g] : noted)
    text += g.replay + " " + std::to_string(g.game) + " " +
            std::to_string(g.rank) + " " + g.url + "\n";
  const std::string temporary = path + ".new";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The data is synced before the rename, so the name never passes to a half-written file.
  bool written = fd >= 0 &&
                 ::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  if (fd >= 0)
    written = ::close(fd) == 0 && written;
  written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  ::close(lock);
  return written;
}

} // namespace hb
