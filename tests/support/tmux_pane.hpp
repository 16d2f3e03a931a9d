// The real program in a tmux pane of its own server, for the tests that
// look at what a player sees in a real terminal.
#pragma once

#include "tests/support/screen_text.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hb::testing {

using namespace std::chrono_literals;

inline bool haveTmux() { return std::system("tmux -V > /dev/null 2>&1") == 0; }

// The processor time a process has used so far (user and system).
inline std::chrono::milliseconds cpuTime(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The fields after the command's name, which is in parentheses.
  std::stringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14)
      ticks += std::atol(field.c_str());
  return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// The program in a tmux pane of its own server, started from a small shell
// script that notes the terminal settings before and after it, its process
// id and its exit status.
class Pane {
public:
  // With `command` given, the pane runs it instead of the program. With
  // `wrapper` given, the program runs under it (the wrapper's command line
  // then the program's).
  Pane(int width, int height, const std::string &environment,
       const std::string &arguments = "--mute --pace 10",
       const std::string &command = "", const std::string &wrapper = "") {
    char dir[] = "/tmp/hb-terminal-XXXXXX";
    dir_ = mkdtemp(dir);
    socket_ = "hb-test-" + std::to_string(getpid()) + "-" +
              std::to_string(counter()++);
    std::ofstream script(dir_ + "/run.sh");
    script << "cd " << quote(dir_) << "\n"
           << "stty -g > before\n"
           << wrapper
           << (wrapper.empty() ? "" : " ")
           // The games played keep their scores in the pane's own folder
           // unless the test names one.
           << "env XDG_DATA_HOME=" << quote(dir_ + "/data") << " env "
           << environment << " sh -c 'echo $$ > pid; exec \"$@\"' sh "
           << quote(HB_BINARY) << " " << arguments << "\n"
           << "echo $? > status.tmp && mv status.tmp status\n"
           << "stty -g > after\n"
           << "printf 'cursor and screen back\\n'\n"
           << "exec sleep 600\n";
    script.close();
    tmux("-f /dev/null new-session -d -s hb -x " + std::to_string(width) +
         " -y " + std::to_string(height) + " " +
         quote(command.empty() ? "sh " + quote(dir_ + "/run.sh") : command));
  }
  // The pane closing hangs the program up; one that outlives that (the
  // fault some tests look for) is killed, so that nothing is left behind.
  ~Pane() {
    const int program = std::atoi(readFile(dir_ + "/pid").c_str());
    tmux("kill-server");
    if (program > 0) {
      const auto end = std::chrono::steady_clock::now() + 2s;
      while (running(program) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
      if (running(program))
        kill(program, SIGKILL);
    }
    std::system(("rm -rf " + quote(dir_)).c_str());
  }

  std::string tmux(const std::string &arguments) const {
    return run("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  Screen screen() const { return lines(tmux("capture-pane -p -t hb")); }
  // With the colours and attributes as escape sequences.
  std::string styled() const { return tmux("capture-pane -p -e -t hb"); }
  std::string format(const std::string &what) const {
    std::string out = tmux("display-message -p -t hb " + quote(what));
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }
  void keys(const std::string &tmuxKeys) const {
    tmux("send-keys -t hb " + tmuxKeys);
  }

  // Polls until `ready` holds for the pane's screen or the time is up.
  bool waitFor(const std::function<bool(const Screen &)> &ready,
               std::chrono::milliseconds limit = 20s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (ready(screen()))
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool waitForText(const std::string &text,
                   std::chrono::milliseconds limit = 20s) const {
    return waitFor([&](const Screen &s) { return contains(s, text); }, limit);
  }
  static bool contains(const Screen &s, const std::string &text) {
    return testing::contains(s, text);
  }

  int pid() const {
    waitForFile("pid");
    return std::atoi(readFile(dir_ + "/pid").c_str());
  }
  // The exit status as the shell saw it (128 + n for a death by signal n),
  // or -1 if the program did not end in time.
  int status(std::chrono::milliseconds limit = 10s) const {
    if (!waitForFile("status", limit))
      return -1;
    return std::atoi(readFile(dir_ + "/status").c_str());
  }
  std::string settingsBefore() const { return readFile(dir_ + "/before"); }
  std::string settingsAfter() const { return readFile(dir_ + "/after"); }

  // The terminal as the shell had it: the same settings, the cursor shown,
  // the alternate screen left, the keypad in its normal mode.
  void expectRestored() const {
    ASSERT_TRUE(waitForText("cursor and screen back", 10s));
    EXPECT_FALSE(settingsBefore().empty());
    EXPECT_EQ(settingsAfter(), settingsBefore());
    EXPECT_EQ(format("#{alternate_on}"), "0");
    EXPECT_EQ(format("#{cursor_flag}"), "1");
    EXPECT_EQ(format("#{keypad_flag}#{keypad_cursor_flag}"), "00")
        << "the keypad left in application mode";
  }

private:
  // The program, alive and not yet ended (an ended one may wait to be
  // reaped; its number may since be another's).
  static bool running(int pid) {
    char exe[4096];
    const ssize_t n = readlink(
        ("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0 || std::string(exe, static_cast<std::size_t>(n)) != HB_BINARY)
      return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           stat[close + 2] != 'Z' && stat[close + 2] != 'X';
  }
  static int &counter() {
    static int n = 0;
    return n;
  }
  static Screen lines(const std::string &text) {
    Screen out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
      out.push_back(line);
    return out;
  }
  bool waitForFile(const std::string &name,
                   std::chrono::milliseconds limit = 10s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (access((dir_ + "/" + name).c_str(), F_OK) != 0) {
      if (std::chrono::steady_clock::now() >= end)
        return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  std::string dir_;
  std::string socket_;
};

#define REQUIRE_TMUX()                                                         \
  if (!::hb::testing::haveTmux())                                              \
  GTEST_SKIP() << "tmux is not installed"

} // namespace hb::testing
