// The real program in a real window: an X server without a screen (Xvfb),
// keys sent with xdotool, the window's picture taken with ImageMagick's
// import and read cell by cell against the PC font, and the window closed
// the way a window manager closes it (support/desktop_x11.cpp).
#include "console/console.hpp"
#include "pc/text_mode/pc_font.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/headless/headless.hpp"
#include "platform/window/window_session.hpp"
#include "tests/support/pad_charge.hpp"
#include "tests/support/press_points.hpp"
#include "tests/support/shell_helpers.hpp"
#include "tests/support/virtual_pad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hb::testing {
bool askWindowToClose(const std::string &display, unsigned long window);
} // namespace hb::testing

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using hb::testing::readFile;
using hb::testing::run;
using hb::testing::TempDir;

bool have(const char *program) {
  return std::system(
             (std::string("command -v ") + program + " > /dev/null").c_str()) ==
         0;
}

// A child process, ended and reaped when this goes out of scope.
class Child {
public:
  // `extra`, when given, is the child's descriptor 3.
  Child(const std::vector<std::string> &argv, const std::string &display,
        const std::string &errors = "/dev/null", int extra = -1) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      const int devnull = open("/dev/null", O_RDWR);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(err < 0 ? devnull : err, 2);
      if (extra >= 0)
        dup2(extra, 3);
      std::vector<char *> args;
      for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  // Asked to end first, so that an X server takes its lock file away.
  ~Child() {
    if (pid_ <= 0 || status_)
      return;
    kill(pid_, SIGTERM);
    if (!status(2s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // The exit status, or 128 + n for a death by signal n; none while it
  // runs on past the limit.
  std::optional<int> status(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!status_) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_)
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      else if (Clock::now() >= end)
        break;
      else
        std::this_thread::sleep_for(10ms);
    }
    return status_;
  }
  bool running() { return !status(0ms); }
  int pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// An X server of its own, on a display it chooses itself: a free one,
// which it writes on descriptor 3 once it is ready. So two runs of the
// tests on one machine, or two tests starting at the same moment, never
// take each other's server, nor one left behind by a server that died.
class XServer {
public:
  XServer() {
    int ready[2];
    if (pipe(ready) != 0)
      return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-displayfd", "3"},
        "", "/dev/null", ready[1]);
    close(ready[1]);
    const std::string number = saidNumber(ready[0]);
    close(ready[0]);
    if (number.empty())
      server_.reset();
    else
      display_ = ":" + number;
  }
  explicit operator bool() const { return server_ != nullptr; }
  const std::string &display() const { return display_; }

private:
  // The display's number written on the pipe; empty at end of file (the
  // server did not start).
  static std::string saidNumber(int fd) {
    pollfd in{fd, POLLIN, 0};
    std::string said;
    char ch = 0;
    while (poll(&in, 1, 10'000) == 1 && read(fd, &ch, 1) == 1 && ch != '\n')
      said += ch;
    return said;
  }

  std::string display_;
  std::unique_ptr<Child> server_;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels; // 0xRRGGBB
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// The picture a PPM file holds (P6, 8 bits a channel).
Picture fromPpm(const std::string &data) {
  Picture p;
  std::istringstream in(data);
  std::string magic;
  int maximum = 0;
  in >> magic >> p.width >> p.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255 || p.width <= 0 || p.height <= 0)
    return {};
  const auto start = static_cast<std::size_t>(in.tellg());
  const std::size_t count = static_cast<std::size_t>(p.width) * p.height;
  if (data.size() < start + count * 3)
    return {};
  p.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto *rgb =
        reinterpret_cast<const unsigned char *>(data.data() + start + i * 3);
    p.pixels[i] =
        std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  return p;
}

// True when the cell at row, column (1-based) of a 720 x 400 picture shows
// the glyph of `code` in some foreground on some other background.
bool cellShows(const Picture &p, int row, int column, std::uint8_t code) {
  const hb::pc::Glyph &glyph = hb::pc::kPcFont[code];
  const int left = (column - 1) * hb::pc::kCellWidth;
  const int top = (row - 1) * hb::pc::kCellHeight;
  std::optional<std::uint32_t> ink, paper;
  for (int y = 0; y < hb::pc::kCellHeight; ++y)
    for (int x = 0; x < hb::pc::kGlyphWidth; ++x) {
      const bool bit = ((glyph[y] >> (7 - x)) & 1) != 0;
      std::optional<std::uint32_t> &colour = bit ? ink : paper;
      const std::uint32_t pixel = p.at(left + x, top + y);
      if (!colour)
        colour = pixel;
      else if (*colour != pixel)
        return false;
    }
  return !ink || !paper || *ink != *paper;
}

struct Place {
  int row = 0, column = 0;
};

// Where the picture shows `text` (code page 437), if anywhere.
std::optional<Place> find(const Picture &p, const std::string &text) {
  if (p.width != hb::pc::kScreenWidth || p.height != hb::pc::kScreenHeight)
    return std::nullopt;
  const int length = static_cast<int>(text.size());
  for (int row = 1; row <= hb::platform::kRows; ++row)
    for (int column = 1; column + length - 1 <= hb::platform::kColumns;
         ++column) {
      int k = 0;
      while (k < length &&
             cellShows(p, row, column + k, static_cast<std::uint8_t>(text[k])))
        ++k;
      if (k == length)
        return Place{row, column};
    }
  return std::nullopt;
}

// The program in a window of 720 x 400 square pixels (its default size on
// this server's screen), silent.
class WindowRun {
public:
  WindowRun(const XServer &x, const std::string &arguments = "--pace 30")
      : display_(x.display()),
        errors_("/tmp/hb-window-" + std::to_string(getpid()) + "-" +
                std::to_string(runs_++) + ".err") {
    std::vector<std::string> argv{HB_BINARY, "--window", "--square-pixels",
                                  "--mute"};
    std::istringstream more(arguments);
    for (std::string a; more >> a;)
      argv.push_back(a);
    program_ = std::make_unique<Child>(argv, display_, errors_);
    const auto end = Clock::now() + 10s;
    while (window_.empty() && program_->running() && Clock::now() < end) {
      std::istringstream ids(xdotool("search --all --pid " +
                                     std::to_string(program_->pid()) +
                                     " --name '^HULL BREAKER$'"));
      ids >> window_;
      if (window_.empty())
        std::this_thread::sleep_for(50ms);
    }
  }
  ~WindowRun() {
    program_.reset();
    std::remove(errors_.c_str());
  }

  bool opened() const { return !window_.empty(); }
  // The window's X id, for xdotool.
  const std::string &window() const { return window_; }
  std::string xdotool(const std::string &arguments) const {
    return run("DISPLAY=" + display_ + " xdotool " + arguments +
               " 2>/dev/null");
  }
  void keys(const std::string &names) const {
    xdotool("key --window " + window_ + " " + names);
  }
  Picture picture() const {
    return fromPpm(run("import -display " + display_ + " -window " + window_ +
                       " -depth 8 ppm:- 2>/dev/null"));
  }
  // Takes pictures until `ready` holds for one or the time is up.
  std::optional<Place>
  waitFor(const std::function<std::optional<Place>(const Picture &)> &ready,
          std::chrono::milliseconds limit = 20s) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (const auto place = ready(picture()))
        return place;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  std::optional<Place> waitForText(const std::string &text,
                                   std::chrono::milliseconds limit = 20s) {
    return waitFor([&](const Picture &p) { return find(p, text); }, limit);
  }
  // What a window manager does when the window's close button is clicked.
  void close() const {
    EXPECT_TRUE(hb::testing::askWindowToClose(display_, std::stoul(window_)));
  }
  std::optional<int> status(std::chrono::milliseconds limit = 10s) {
    return program_->status(limit);
  }
  std::string errors() const { return readFile(errors_); }
  int pid() const { return program_->pid(); }

private:
  static inline int runs_ = 0;
  std::string display_;
  std::string errors_;
  std::unique_ptr<Child> program_;
  std::string window_;
};

#define REQUIRE_X(x)                                                           \
  if (!have("Xvfb") || !have("xdotool") || !have("import"))                    \
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";  \
  XServer x;                                                                   \
  ASSERT_TRUE(x) << "no X server would start"

const std::string kTitlePrompt = "Press any key to start";
const std::string kQuestion = "Do you wish to see instructions?[y/n]";
const std::string kDestroyer = "\xCD\xCF\xCD\xF7\xF7"; // ═╧═≈≈
constexpr std::uint8_t kCharge = 0xF8;                 // °

// A charge below row 1 between two columns.
std::optional<Place> chargeBetween(const Picture &p, int first, int last) {
  for (int row = 2; row <= hb::platform::kRows; ++row)
    for (int column = std::max(1, first);
         column <= std::min(hb::platform::kColumns, last); ++column)
      if (cellShows(p, row, column, kCharge))
        return Place{row, column};
  return std::nullopt;
}

TEST(ProgramInWindow, TitleThenAKeyAndNStartAGameAndDownDropsACharge) {
  REQUIRE_X(x);
  // Four steps a second, so that each picture finds the destroyer and the
  // charge close to where they were.
  WindowRun game(x, "--pace 250");
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt)) << "no title screen";
  game.keys("x");
  ASSERT_TRUE(game.waitForText(kQuestion));
  game.keys("n");
  const auto start = game.waitForText(kDestroyer, 10s);
  ASSERT_TRUE(start) << "no destroyer";
  EXPECT_EQ(start->row, 1);
  // Once it sails, the game is in play.
  const auto sailing = game.waitFor([&](const Picture &p) {
    const auto ship = find(p, kDestroyer);
    return ship && ship->column != start->column ? ship : std::nullopt;
  });
  ASSERT_TRUE(sailing) << "the destroyer does not move";
  EXPECT_FALSE(chargeBetween(game.picture(), 1, 80)) << "before the key";
  game.keys("Down");
  // Under the destroyer: between where it was at the key and where it is
  // when the charge is seen.
  const auto charge = game.waitFor(
      [&](const Picture &p) -> std::optional<Place> {
        if (const auto ship = find(p, kDestroyer))
          return chargeBetween(p, ship->column,
                               sailing->column +
                                   static_cast<int>(kDestroyer.size()) - 1);
        return std::nullopt;
      },
      3s);
  EXPECT_TRUE(charge) << "Down dropped no charge under the destroyer";
  game.keys("ctrl+c ctrl+c");
  EXPECT_EQ(game.status(), 0);
}

TEST(ProgramInWindow, ClosingTheWindowEndsTheProgramAsAClosedTerminal) {
  REQUIRE_X(x);
  WindowRun game(x);
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt));
  game.close();
  EXPECT_EQ(game.status(), 1);
  // Its first line: a sanitizer build may report after it.
  const std::string errors = game.errors();
  EXPECT_EQ(errors.substr(0, errors.find('\n')),
            "HULL BREAKER: the window was closed")
      << errors;
}

// A replay file of its own, gone with it.
struct TempReplay {
  TempDir dir{"window-replay"};
  std::string path = dir.path + "/run.replay";
};

int checkStatus(const std::string &replay) {
  const int raw = std::system((std::string(HB_BINARY) + " --replay '" + replay +
                               "' --check >/dev/null 2>&1")
                                  .c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A run in the window is recorded however it ends, as in the terminal: a
// signal, or the window closed; the file then checks.
TEST(ProgramInWindow, ARunEndedByASignalOrByClosingTheWindowIsRecorded) {
  REQUIRE_X(x);
  struct Way {
    const char *name;
    std::function<void(WindowRun &)> end;
    int status;
    std::string endLine;
  } ways[] = {
      {"SIGTERM", [](WindowRun &g) { kill(g.pid(), SIGTERM); }, 128 + SIGTERM,
       " end signal 15\n"},
      {"SIGHUP", [](WindowRun &g) { kill(g.pid(), SIGHUP); }, 128 + SIGHUP,
       " end signal 1\n"},
      {"SIGUSR1", [](WindowRun &g) { kill(g.pid(), SIGUSR1); }, 128 + SIGUSR1,
       " end signal " + std::to_string(SIGUSR1) + "\n"},
      {"closed", [](WindowRun &g) { g.close(); }, 1, " end closed\n"},
  };
  for (Way &way : ways) {
    SCOPED_TRACE(way.name);
    TempReplay file;
    {
      WindowRun game(x, "--pace 10 --record " + file.path);
      ASSERT_TRUE(game.opened()) << game.errors();
      ASSERT_TRUE(game.waitForText(kTitlePrompt));
      game.keys("x");
      ASSERT_TRUE(game.waitForText(kQuestion));
      game.keys("n");
      ASSERT_TRUE(game.waitForText(kDestroyer, 10s));
      game.keys("Down");
      way.end(game);
      EXPECT_EQ(game.status(), way.status) << game.errors();
    }
    const std::string text = readFile(file.path);
    EXPECT_TRUE(text.ends_with(way.endLine)) << text;
    // The window's close and the quit after it are one end, noted once.
    std::size_t closes = 0;
    for (std::size_t at = text.find(" closed\n"); at != std::string::npos;
         at = text.find(" closed\n", at + 1))
      ++closes;
    EXPECT_EQ(closes, way.name == std::string("closed") ? 2u : 0u) << text;
    EXPECT_EQ(checkStatus(file.path), 0) << text;
  }
}

// Down pressed four times 30 ms apart, and held with the key repeating
// every 33 ms (xdotool's delay between keys): each press is served as it
// comes, at an input point of its own, though the four come within about
// one destroyer step; waiting for the step, they would share one or two.
TEST(ProgramInWindow, QuickPressesAndAHeldKeysRepeatsEachDropACharge) {
  REQUIRE_X(x);
  for (const auto &[presses, apartMs] : {std::pair{4, 30}, std::pair{10, 33}}) {
    SCOPED_TRACE(std::to_string(presses) + " presses");
    TempReplay file;
    {
      WindowRun game(x, "--record " + file.path);
      ASSERT_TRUE(game.opened()) << game.errors();
      ASSERT_TRUE(game.waitForText(kTitlePrompt));
      game.keys("x");
      ASSERT_TRUE(game.waitForText(kQuestion));
      game.keys("n");
      ASSERT_TRUE(game.waitForText(kDestroyer, 10s));
      std::string downs;
      for (int n = 0; n < presses; ++n)
        downs += " Down";
      game.xdotool("key --delay " + std::to_string(apartMs) + " --window " +
                   game.window() + downs);
      std::this_thread::sleep_for(300ms);
      kill(game.pid(), SIGTERM);
      EXPECT_EQ(game.status(), 128 + SIGTERM) << game.errors();
    }
    const std::string text = readFile(file.path);
    ASSERT_GE(hb::testing::downPressPoints(text).size(), 4u) << text;
    EXPECT_EQ(hb::testing::pointsOfFirstPresses(text, 4), 4u) << text;
    EXPECT_EQ(checkStatus(file.path), 0) << text;
  }
}

// The X server goes away under a recorded run: its library ends the
// program from inside, by exit(), and the recording still ends, as a
// crash, and checks up to there.
TEST(ProgramInWindow, ARunWhoseXServerGoesAwayIsStillRecorded) {
  if (!have("Xvfb") || !have("xdotool") || !have("import"))
    GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
  auto x = std::make_unique<XServer>();
  ASSERT_TRUE(*x) << "no X server would start";
  TempReplay file;
  WindowRun game(*x, "--pace 10 --record " + file.path);
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt));
  game.keys("x");
  ASSERT_TRUE(game.waitForText(kQuestion));
  game.keys("n");
  ASSERT_TRUE(game.waitForText(kDestroyer, 10s));
  x.reset();
  const auto status = game.status();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_NE(*status, 0) << game.errors();
  const std::string text = readFile(file.path);
  EXPECT_TRUE(text.ends_with(" end crashed\n")) << text;
  EXPECT_EQ(checkStatus(file.path), 0) << text;
}

// --replay shows a recorded run in the window too: the Pause key holds it,
// the key that ends the pause goes on with it, and any other key stops it.
TEST(ProgramInWindow, AReplayShowsInTheWindowAndPausesAndStops) {
  REQUIRE_X(x);
  WindowRun game(x, "--replay " HB_TEST_SOURCE_DIR
                    "/data/replays/scoreless.replay");
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kDestroyer, 10s)) << "the game did not start";
  game.keys("Pause");
  ASSERT_TRUE(game.waitForText(" PAUSED ", 5s));
  const auto held = find(game.picture(), kDestroyer);
  ASSERT_TRUE(held);
  std::this_thread::sleep_for(500ms);
  const auto still = find(game.picture(), kDestroyer);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->column, held->column) << "the replay went on while paused";
  game.keys("z");
  EXPECT_TRUE(game.waitFor(
      [&](const Picture &p) -> std::optional<Place> {
        const auto ship = find(p, kDestroyer);
        if (ship && ship->column != held->column && !find(p, " PAUSED "))
          return ship;
        return std::nullopt;
      },
      5s))
      << "the replay did not go on after the pause";
  EXPECT_FALSE(game.status(200ms)) << "the key that ended the pause stopped it";
  game.keys("q");
  EXPECT_EQ(game.status(), 0);
}

// Busy loops on every core for as long as this lives, as on a loaded
// machine, where the X server takes its clients' requests late.
class CpuLoad {
public:
  CpuLoad() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread &t : threads_)
      t.join();
  }
  CpuLoad(const CpuLoad &) = delete;
  CpuLoad &operator=(const CpuLoad &) = delete;

private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// However loaded the machine, the window ends by the program's own way out,
// by the break key twice or by the window manager's close: never by an X
// error. Several programs end at once, so that many ends take little time.
TEST(ProgramInWindow, EndsByItsOwnWayOutUnderLoad) {
  REQUIRE_X(x);
  constexpr int kRounds = 10, kAtOnce = 5;
  int ends = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<WindowRun>> games;
    for (int k = 0; k < kAtOnce; ++k)
      games.push_back(std::make_unique<WindowRun>(x));
    for (auto &game : games)
      ASSERT_TRUE(game->opened()) << game->errors();
    // The windows overlap, so their pictures cannot be read: a moment
    // after they opened, each is at its title.
    std::this_thread::sleep_for(500ms);
    // Loaded while they end (opening them under load takes long).
    CpuLoad load;
    for (int k = 0; k < kAtOnce; ++k) {
      if ((round + k) % 2 == 0)
        games[k]->keys("ctrl+c ctrl+c");
      else
        games[k]->close();
    }
    for (int k = 0; k < kAtOnce; ++k) {
      SCOPED_TRACE("round " + std::to_string(round) + ", program " +
                   std::to_string(k));
      const bool closed = (round + k) % 2 != 0;
      EXPECT_EQ(games[k]->status(30s), closed ? 1 : 0);
      const std::string errors = games[k]->errors();
      EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;
      if (closed) {
        EXPECT_EQ(errors.substr(0, errors.find('\n')),
                  "HULL BREAKER: the window was closed");
      }
      ++ends;
    }
  }
  EXPECT_EQ(ends, kRounds * kAtOnce);
}

// An X display no server answers at, held as X servers hold theirs (a
// lock file naming a process that runs, this one), so that no server that
// starts meanwhile, as another run of the tests starts its own, takes it.
class DeadDisplay {
public:
  DeadDisplay() {
    for (int n = 500; n < 1000 && display_.empty(); ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (fd < 0)
        continue;
      char pid[16];
      const int length = std::snprintf(pid, sizeof pid, "%10d\n", getpid());
      const bool written = write(fd, pid, length) == length;
      close(fd);
      if (!written ||
          access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
        unlink(lock.c_str());
        continue;
      }
      lock_ = lock;
      display_ = ":" + std::to_string(n);
    }
  }
  ~DeadDisplay() {
    if (!lock_.empty())
      unlink(lock_.c_str());
  }
  DeadDisplay(const DeadDisplay &) = delete;
  DeadDisplay &operator=(const DeadDisplay &) = delete;
  const std::string &display() const { return display_; }

private:
  std::string lock_, display_;
};

// Without a display that answers, no window opens and the program says why
// in one line, status 2, before any game: SDL's drivers that draw into
// memory are not fallen back to. Asked for by name, they are taken.
TEST(ProgramInWindow, NoDisplayThatAnswersIsOneLineAndStatus2) {
  TempDir dir("no-display");
  const DeadDisplay dead;
  ASSERT_NE(dead.display(), "") << "no free X display to hold";
  const struct {
    std::string name, environment;
  } cases[] = {
      {"none named", "-u DISPLAY -u WAYLAND_DISPLAY"},
      {"a dead X display", "-u WAYLAND_DISPLAY DISPLAY=" + dead.display()},
      {"a garbage X display", "-u WAYLAND_DISPLAY DISPLAY=garbage"},
      {"a bogus Wayland display", "-u DISPLAY WAYLAND_DISPLAY=bogus"},
      {"a bogus Wayland display, runtime folder set",
       "-u DISPLAY WAYLAND_DISPLAY=bogus XDG_RUNTIME_DIR=/tmp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string errors = dir.path + "/errors";
    const std::string status =
        run("env -u SDL_VIDEODRIVER " + c.environment +
            " timeout 30 " HB_BINARY " --window --mute 2>" + errors +
            " </dev/null >/dev/null; echo $?");
    EXPECT_EQ(status, "2\n");
    const std::string said = readFile(errors);
    EXPECT_TRUE(said.starts_with("hull-breaker: cannot open a window: "))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  for (const char *driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    const std::string status =
        run(std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=") +
            driver +
            " timeout 2 " HB_BINARY
            " --window --mute </dev/null >/dev/null 2>&1; echo $?");
    EXPECT_EQ(status, "124\n") << "it did not run until stopped";
  }
}

// SIGPIPE is what a write to a pipe nobody reads brings: as in the
// terminal, it does not end the program; the program goes on and ends by
// its own way out.
TEST(ProgramInWindow, SigpipeDoesNotEndIt) {
  REQUIRE_X(x);
  WindowRun game(x);
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt));
  kill(game.pid(), SIGPIPE);
  EXPECT_FALSE(game.status(1s)) << "SIGPIPE ended it";
  game.keys("x");
  EXPECT_TRUE(game.waitForText(kQuestion)) << "it no longer plays";
  game.keys("ctrl+c ctrl+c");
  EXPECT_EQ(game.status(), 0);
}

// The CPU time a process has taken so far, in clock ticks.
long cpuTicks(int pid) {
  std::istringstream stat(readFile("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  // The command's name, field 2, is in parentheses and may hold blanks.
  std::getline(stat, field, ')');
  long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && stat >> field; ++k) {
    if (k == 14)
      utime = std::stol(field);
    if (k == 15)
      stime = std::stol(field);
  }
  return utime + stime;
}

// The write calls a process has made so far: a drawn frame is a request
// written to the X server.
long writeCalls(int pid) {
  std::istringstream io(readFile("/proc/" + std::to_string(pid) + "/io"));
  std::string name;
  long value = 0;
  while (io >> name >> value)
    if (name == "syscw:")
      return value;
  return -1;
}

// Hidden, the window draws nothing: its title animation sends the X server
// next to nothing and costs no more CPU than shown; shown again, it is
// drawn again.
TEST(ProgramInWindow, DrawsNothingWhileHidden) {
  REQUIRE_X(x);
  WindowRun game(x);
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt));
  const std::string &window = game.window();
  // Large, so that drawing it costs something worth measuring.
  game.xdotool("windowsize --sync " + window + " 3600 2000");
  std::this_thread::sleep_for(500ms);
  struct Spent {
    long ticks, writes;
  };
  const auto spent = [&] {
    const long ticks = cpuTicks(game.pid()), writes = writeCalls(game.pid());
    std::this_thread::sleep_for(4s);
    return Spent{cpuTicks(game.pid()) - ticks, writeCalls(game.pid()) - writes};
  };
  const Spent shown = spent();
  game.xdotool("windowunmap --sync " + window);
  std::this_thread::sleep_for(300ms);
  const Spent hidden = spent();
  // Some 40 frames a second are drawn shown (fewer on a loaded machine);
  // hidden, the title's own work goes on and only the drawing stops.
  EXPECT_GT(shown.writes, 40) << "the title was not drawn while shown";
  EXPECT_LT(hidden.writes * 10, shown.writes)
      << "shown " << shown.writes << ", hidden " << hidden.writes
      << " writes in 4 s";
  EXPECT_LE(hidden.ticks, shown.ticks + 2)
      << "shown " << shown.ticks << ", hidden " << hidden.ticks
      << " ticks in 4 s";
  game.xdotool("windowsize --sync " + window + " 720 400");
  game.xdotool("windowmap --sync " + window);
  EXPECT_TRUE(game.waitForText(kTitlePrompt, 5s)) << "not drawn again";
  game.keys("ctrl+c ctrl+c");
  EXPECT_EQ(game.status(), 0);
}

// Asked to be far larger than any screen, the window keeps to the largest
// it draws (4096 x 3072), in the memory such a picture takes, and plays on.
TEST(ProgramInWindow, AHugeWindowKeepsToItsLargestSize) {
  REQUIRE_X(x);
  WindowRun game(x);
  ASSERT_TRUE(game.opened()) << game.errors();
  ASSERT_TRUE(game.waitForText(kTitlePrompt));
  const std::string &window = game.window();
  game.xdotool("windowsize " + window + " 16000 16000");
  std::this_thread::sleep_for(1500ms);
  int width = 0, height = 0;
  const std::string geometry = game.xdotool("getwindowgeometry " + window);
  const std::size_t at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  ASSERT_EQ(
      std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height), 2)
      << geometry;
  EXPECT_LE(width, 4096) << geometry;
  EXPECT_LE(height, 3072) << geometry;
  // A picture of 16000 x 16000 would take a gigabyte on its own.
  EXPECT_LT(hb::testing::peakMemoryKb(game.pid()), 512 * 1024);
  // Read back where the X server's screen holds all of it.
  game.xdotool("windowsize --sync " + window + " 720 400");
  game.keys("x");
  EXPECT_TRUE(game.waitForText(kQuestion)) << "it no longer plays";
  game.keys("ctrl+c ctrl+c");
  EXPECT_EQ(game.status(), 0);
}

// The windows this process opens go to `x`, drawn by the CPU, and hear the
// pads without the focus, which no window manager gives them.
void openWindowsOn(const XServer &x) {
  setenv("DISPLAY", x.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
}

// A window of this process's on `x` with a console on it and a virtual pad
// plugged in, which the window has taken once plugged() holds.
struct PadWindow {
  PadWindow(const XServer &x, bool squarePixels)
      : session((openWindowsOn(x),
                 hb::platform::WindowOptions{squarePixels, "", 0x1F})),
        console(session.host(), session.display(), audio) {
    console.openConsole();
    if (pad.plugged())
      console.pauseFor(100ms); // the window takes the pad
  }
  hb::platform::WindowSession session;
  hb::platform::RecordingAudio audio;
  hb::Console console;
  hb::testing::VirtualPad pad;
};

// In the window on an X server, a pad's button is seen at once even while
// the program waits long (paused, its waits last a second): the window looks
// at the pads often while one is plugged in. The window is this process's.
TEST(WindowOnX11, APadsButtonIsSeenAtOnceDuringALongWait) {
  REQUIRE_X(x);
  PadWindow window(x, true);
  ASSERT_TRUE(window.pad.plugged()) << SDL_GetError();
  hb::Console &console = window.console;
  hb::testing::VirtualPad &pad = window.pad;
  // Start pressed by another thread a while into the pause.
  std::atomic<long long> pressedAt{0};
  std::thread presser([&] {
    std::this_thread::sleep_for(400ms);
    pressedAt = Clock::now().time_since_epoch().count();
    SDL_JoystickSetVirtualButton(pad.joystick(), SDL_CONTROLLER_BUTTON_START,
                                 SDL_PRESSED);
  });
  SDL_JoystickSetVirtualButton(pad.joystick(), SDL_CONTROLLER_BUTTON_BACK,
                               SDL_PRESSED);
  console.pauseFor(20ms); // held here until the pause ends
  const auto endedAt = Clock::now().time_since_epoch().count();
  presser.join();
  ASSERT_NE(pressedAt.load(), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::duration(endedAt - pressedAt.load()));
  EXPECT_LT(took, 250ms) << "Start ended the pause " << took.count()
                         << " ms after it was pressed";
  EXPECT_FALSE(console.paused());
}

// The figure under Xvfb: the pad's south button, pressed during a wait
// between two steps at the default pace, gives a picture with its charge
// within one step. The window is this process's.
TEST(WindowOnX11, TheSouthButtonsChargeIsShownWithinOneStep) {
  REQUIRE_X(x);
  openWindowsOn(x);
  hb::platform::WindowSession session({false, "", 0x1F});
  hb::testing::VirtualPad pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  const auto typeN = [] {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_N;
    key.key.keysym.sym = SDLK_n;
    SDL_PushEvent(&key);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.text[0] = 'n';
    SDL_PushEvent(&typed);
  };
  const auto figure = hb::testing::padButtonToCharge(
      session.host(), session.display(), pad, typeN);
  hb::testing::expectChargeWithinOneStep(figure, "in the window under Xvfb");
}

// In the window on an X server, a pad alone answers the program's
// questions as the program asks them, whatever else the screen shows: Start
// ends the title, east answers "n" to the instructions, south at PLAY AGAIN
// plays again and east there ends the program. Each button is pressed as a
// question comes and let go at the next step. The window is this process's.
TEST(WindowOnX11, APadAnswersTheProgramsQuestions) {
  REQUIRE_X(x);
  PadWindow window(x, false);
  ASSERT_TRUE(window.pad.plugged()) << SDL_GetError();
  hb::Console &console = window.console;
  hb::testing::VirtualPad &pad = window.pad;
  hb::Pacing pacing;
  pacing.stepPeriod = 2ms; // a game without a charge is soon over
  hb::GameContext p(console, pacing);
  struct Watch final : hb::GameObserver {
    SDL_Joystick *pad = nullptr;
    int held = SDL_CONTROLLER_BUTTON_INVALID;
    int pages = 0, games = 0;
    bool atTheEnd = false;
    void press(int button) {
      let();
      SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
      held = button;
    }
    void let() {
      if (held != SDL_CONTROLLER_BUTTON_INVALID)
        SDL_JoystickSetVirtualButton(pad, held, SDL_RELEASED);
      held = SDL_CONTROLLER_BUTTON_INVALID;
    }
    void instructionsQuestionShown() override {
      press(SDL_CONTROLLER_BUTTON_B);
    }
    void instructionPageShown() override { ++pages; }
    void stepEnded() override {
      let();
      atTheEnd = false;
    }
    void endOfGameShown() override {
      if (atTheEnd)
        return;
      atTheEnd = true;
      press(++games == 1 ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_B);
    }
  } watch;
  watch.pad = pad.joystick();
  p.observer = &watch;
  watch.press(SDL_CONTROLLER_BUTTON_START);
  // Should a press be lost, the window is closed rather than waited on.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (std::chrono::milliseconds left = 60s; left > 0ms && !done;
         left -= 100ms)
      std::this_thread::sleep_for(100ms);
    if (!done) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
  int status = -1;
  try {
    hb::runProgram(p);
  } catch (const hb::ProgramEnd &end) {
    status = end.status;
  }
  done = true;
  watchdog.join();
  EXPECT_EQ(status, 0) << "the program did not end by its answer";
  EXPECT_EQ(watch.pages, 0) << "east at the question was no \"n\"";
  EXPECT_EQ(watch.games, 2) << "south at PLAY AGAIN was no \"y\"";
}

} // namespace
