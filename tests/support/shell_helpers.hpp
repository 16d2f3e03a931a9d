// What the tests that run the real program share, whatever it runs in: a
// word quoted for the shell, a command's output, a file's text, and a
// folder of its own that goes with the test.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hb::testing {

inline std::string quote(const std::string &text) {
  std::string quoted = "'";
  for (char ch : text)
    quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

inline std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

inline std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The largest a running process has been so far, in kilobytes (-1 when
// it is gone).
inline long peakMemoryKb(int pid) {
  std::istringstream status(
      readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return -1;
}

// Whether the process is gone within `limit`.
inline bool endsWithin(int pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return kill(pid, 0) != 0;
}

// What `work` gives, worked out in a child process that the alarm ends if
// it takes longer than `limit`: nullopt then (or when the child dies), so
// that code that would run on for ever fails its test rather than hangs it.
inline std::optional<std::string>
inChildWithin(std::chrono::seconds limit,
              const std::function<std::string()> &work) {
  int out[2];
  if (::pipe(out) != 0)
    return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::alarm(static_cast<unsigned>(limit.count()));
    const std::string text = work();
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(out[1], text.data() + at, text.size() - at);
      if (n <= 0)
        ::_exit(1);
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char piece[4096];
  ssize_t n;
  while ((n = ::read(out[0], piece, sizeof piece)) != 0)
    if (n > 0)
      text.append(piece, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

// A new folder under /tmp, removed with everything in it when this goes.
struct TempDir {
  explicit TempDir(const std::string &name) {
    std::string pattern = "/tmp/hb-" + name + "-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::system(("rm -rf " + quote(path)).c_str()); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path;
};

} // namespace hb::testing
