// The real program with sound devices that misbehave: one that never
// answers while it is being opened, and one whose output stalls. Sound is
// an extra: neither may hold up the title, the end, or a signal.
#include "tests/support/tmux_pane.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using hb::testing::Pane;
using hb::testing::Screen;

const std::string kTerm = "TERM=tmux-256color LANG=C.UTF-8 LC_ALL= ";
const std::string kTitlePrompt = "Press any key to start";
const std::string kQuestion = "Do you wish to see instructions?[y/n]";
const std::string kEndQuestion = "PLAY AGAIN [y/n]";

// A named pipe for SDL's disk driver to write the sound to: opening it for
// writing waits for a reader, and writing to it waits once it is full.
class Fifo {
public:
  Fifo() {
    char dir[] = "/tmp/hb-sound-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/out.raw";
    mkfifo(path_.c_str(), 0600);
  }
  ~Fifo() {
    if (reader_ >= 0)
      close(reader_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string environment() const {
    return "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + path_ + " ";
  }
  // A reader that never reads.
  void openReader() { reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK); }
  // The bytes written and not read.
  int held() const {
    int n = 0;
    return ioctl(reader_, FIONREAD, &n) == 0 ? n : -1;
  }

private:
  std::string dir_, path_;
  int reader_ = -1;
};

// A sound server that takes the connection and never says a word.
class SilentServer {
public:
  SilentServer() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(socket_, 16);
    getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(socket_); }
  std::string environment() const {
    return "SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=tcp:127.0.0.1:" +
           std::to_string(port_) + " ";
  }

private:
  int socket_ = -1;
  int port_ = 0;
};

using hb::testing::endsWithin;

// A device that never opens: the title comes at once, and SIGTERM and the
// pane closing end the program promptly at every moment, during the
// opening too.
TEST(ProgramSoundDevice, ADeviceThatNeverOpensHoldsUpNothing) {
  REQUIRE_TMUX();
  const Fifo unread;
  const SilentServer server;
  for (const std::string &device :
       {unread.environment(), server.environment()}) {
    SCOPED_TRACE(device);
    {
      Pane pane(80, 25, kTerm + device, "--pace 30");
      ASSERT_EQ(kill(pane.pid(), SIGTERM), 0); // while the device opens
      EXPECT_EQ(pane.status(3s), 128 + SIGTERM) << "SIGTERM while opening";
      pane.expectRestored();
    }
    {
      Pane pane(80, 25, kTerm + device, "--pace 30");
      EXPECT_TRUE(pane.waitForText(kTitlePrompt, 2s)) << "no title";
      pane.keys("x");
      EXPECT_TRUE(pane.waitForText(kQuestion, 2s)) << "keys do not work";
      ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
      EXPECT_EQ(pane.status(3s), 128 + SIGTERM) << "SIGTERM at the question";
      pane.expectRestored();
    }
    {
      auto pane = std::make_unique<Pane>(80, 25, kTerm + device, "--pace 30");
      const int pid = pane->pid();
      ASSERT_TRUE(pane->waitForText(kTitlePrompt, 2s));
      pane->tmux("kill-server");
      EXPECT_TRUE(endsWithin(pid, 3s)) << "still running after the hangup";
      if (kill(pid, 0) == 0)
        kill(pid, SIGKILL);
    }
  }
}

// The output stalls (a reader that never reads): the game goes on, and
// ending it, by SIGTERM or by quitting, does not wait for the stuck device.
TEST(ProgramSoundDevice, AStalledOutputDoesNotHoldUpTheExit) {
  REQUIRE_TMUX();
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quitting at the end" : "SIGTERM at the title");
    Fifo stalled;
    stalled.openReader();
    Pane pane(80, 25, kTerm + stalled.environment(), "--pace 10");
    ASSERT_TRUE(pane.waitForText(kTitlePrompt, 2s));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (stalled.held() < 65536 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    ASSERT_GE(stalled.held(), 65536) << "the device did not fill the pipe";
    if (quit) {
      pane.keys("x");
      ASSERT_TRUE(pane.waitForText(kQuestion, 2s));
      pane.keys("n");
      ASSERT_TRUE(pane.waitForText(kEndQuestion, 30s));
      pane.keys("n");
      EXPECT_EQ(pane.status(3s), 0) << "the exit waits for the device";
    } else {
      ASSERT_EQ(kill(pane.pid(), SIGTERM), 0);
      EXPECT_EQ(pane.status(3s), 128 + SIGTERM)
          << "the exit waits for the device";
    }
    pane.expectRestored();
  }
}

} // namespace
