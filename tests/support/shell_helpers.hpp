// What the tests that run the real program share, whatever it runs in: a
// word quoted for the shell, a command's output, a file's text, and a
// folder of its own that goes with the test.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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
