#include "replay/replay_gif.hpp"

#include "console/console.hpp"
#include "pc/text_mode/pixel_screen.hpp"
#include "platform/ending_signals.hpp"
#include "platform/forwarding_host.hpp"
#include "platform/headless/headless.hpp"
#include "platform/signal_catcher.hpp"
#include "replay/gif_animation.hpp"
#include "replay/program_run.hpp"
#include "replay/replay_runs.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hb {

namespace {

using platform::Duration;
using platform::Time;
using namespace std::chrono_literals;

// The display's shortest frame: what a GIF frame can hold (two hundredths).
constexpr Duration kFrame = 20ms;
// After the run's last picture, before the animation starts again.
constexpr Duration kEndHold = 2s;
constexpr int kFourByThreeHeight = pc::kScreenWidth * 3 / 4; // 540

// The palette's own index for each colour: the renderer draws indices.
pc::PixelPalette indexPalette() {
  pc::PixelPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint32_t>(i);
  return palette;
}

// The run was cut short at the end of the span.
struct SpanEnded {};

// Where the pictures go: kept until the span begins, then into the file,
// timed from its beginning.
class Span {
public:
  Span(platform::GifAnimation &gif, const GifRequest &request)
      : gif_(gif), request_(request) {
    if (request.from && !request.from->point)
      from_ = request.from->time;
    else if (!request.from)
      from_ = Duration{0};
    if (request.to && !request.to->point)
      to_ = request.to->time;
  }

  void show(std::span<const std::uint8_t> picture, Time at) {
    if (to_ && at >= *to_)
      end(*to_);
    if (!from_ || at < *from_) {
      before_.assign(picture.begin(), picture.end());
      return;
    }
    begin();
    gif_.show(picture, at - *from_);
  }
  // The console reached input point n at `at`.
  void point(std::uint64_t n, Time at) {
    if (!from_ && n >= *request_.from->point)
      from_ = at;
    if (request_.to && request_.to->point && n >= *request_.to->point)
      end(at);
  }
  // The span ends at `at` (the end of the run, or its own end).
  [[noreturn]] void end(Time at) {
    if (!from_ || at < *from_)
      throw SpanEnded{};
    begin();
    ended_ = at - *from_;
    throw SpanEnded{};
  }
  // The run has ended at `at`: the span ends with it, or at its own end
  // if that comes first.
  [[noreturn]] void runEnded(Time at) { end(to_ ? std::min(at, *to_) : at); }
  bool begun() const { return begun_; }
  Duration ended() const { return ended_; }

private:
  // The picture that shows when the span begins opens it.
  void begin() {
    if (begun_)
      return;
    begun_ = true;
    if (!before_.empty())
      gif_.show(before_, Duration{0});
  }

  platform::GifAnimation &gif_;
  const GifRequest &request_;
  std::optional<Time> from_, to_;
  std::vector<std::uint8_t> before_;
  bool begun_ = false;
  Duration ended_{};
};

// The screen as the window draws it, at the host's time, into the GIF's
// pictures: the palette's indices, at 720 x 400 or stretched to 4:3 by
// nearest neighbour (indices do not blend).
class GifDisplay final : public platform::Display {
public:
  GifDisplay(platform::Host &clock, Span &span, bool fourByThree)
      : clock_(clock), span_(span),
        height_(fourByThree ? kFourByThreeHeight : pc::kScreenHeight),
        picture_(static_cast<std::size_t>(pc::kScreenWidth) * height_) {
    screen_.fillOwnOutput(pc::kScreenWidth, height_, pc::Stretch::nearest);
  }

  void present(const platform::Frame &frame) override {
    screen_.show(frame.cells, frame.cursor);
    draw(clock_.now());
  }
  Duration frameInterval() override { return kFrame; }
  void showPauseMark(bool shown) override {
    screen_.showPauseMark(shown);
    draw(clock_.now());
  }
  std::optional<Time> nextAnimation() override {
    return screen_.nextAnimation();
  }
  void animate(Time now) override {
    if (screen_.blinkChangedBy(now))
      draw(now);
  }

private:
  void draw(Time now) {
    screen_.update(now);
    const auto scaled = screen_.output();
    for (const pc::PixelScreen::Band &band : screen_.draw()) {
      const auto from = scaled.begin() + band.top * pc::kScreenWidth;
      std::copy(from, from + band.height * pc::kScreenWidth,
                picture_.begin() + band.top * pc::kScreenWidth);
    }
    span_.show(picture_, now);
  }

  platform::Host &clock_;
  Span &span_;
  int height_;
  // Its output a palette index in each word, and picture_ the same as the
  // GIF's bytes.
  pc::PixelScreen screen_{indexPalette()};
  std::vector<std::uint8_t> picture_;
};

// The replay's host, with the input points told to the span.
class PointWatch final : public platform::ForwardingHost {
public:
  PointWatch(platform::Host &inner, Span &span)
      : ForwardingHost(inner), span_(span) {}
  void inputPoint(std::uint64_t n) override {
    inner_.inputPoint(n);
    span_.point(n, inner_.now());
  }

private:
  Span &span_;
};

// The unfinished file's name for the handler below, which may read only
// what is already in place.
char gTempPath[4096];
volatile std::sig_atomic_t gTempNamed = 0;

// A signal that ends the program while the picture is drawn takes the
// unfinished file with it, then ends the program as it would have.
extern "C" void removeTempAndEnd(int signal) {
  if (gTempNamed != 0)
    ::unlink(gTempPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The file beside its target, renamed over it once complete; until then,
// the signals that ask the program to end, and the crashes, remove it
// (those ignored when the program began stay ignored).
struct TempFile {
  std::string path;
  int fd = -1;
  platform::SignalCatcher caught;

  void name(const std::string &made) {
    path = made;
    if (made.size() >= sizeof gTempPath)
      return;
    std::memcpy(gTempPath, made.c_str(), made.size() + 1);
    gTempNamed = 1;
    std::vector<int> ending = platform::requestsToEnd();
    ending.push_back(SIGHUP);
    for (const int crash : platform::crashSignals())
      ending.push_back(crash);
    caught.catchSignals(ending, removeTempAndEnd, 0);
  }
  ~TempFile() {
    caught.putBackAll();
    gTempNamed = 0;
    if (!path.empty())
      ::unlink(path.c_str());
  }
};

std::string folderOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string openTemp(const GifRequest &request, TempFile &temp) {
  const std::string cannot =
      "cannot write the GIF file '" + request.path + "': ";
  struct stat st {};
  if (::stat(request.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return cannot + "it is a folder";
    // Never a device or a FIFO replaced by a regular file, even with
    // --force: only a file is a GIF's place.
    if (!S_ISREG(st.st_mode))
      return cannot + "not a regular file";
    if (!request.force)
      return "the GIF file '" + request.path +
             "' exists; give --force to overwrite it";
  } else if (::lstat(request.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link to nothing, refused now rather than once the GIF is drawn.
    return cannot + "it is a link to nothing that can be written";
  }
  std::string pattern = folderOf(request.path) + ".hull-breaker-gif-XXXXXX";
  temp.fd = ::mkstemp(pattern.data());
  if (temp.fd < 0)
    return "cannot write the GIF file '" + request.path +
           "': " + std::strerror(errno);
  temp.name(pattern);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(temp.fd, 0666 & ~mask);
  return {};
}

// Without --force, a file that appeared meanwhile is kept: link() does not
// replace.
std::string putInPlace(const GifRequest &request, TempFile &temp) {
  int status;
  if (request.force) {
    status = ::rename(temp.path.c_str(), request.path.c_str());
  } else {
    status = ::link(temp.path.c_str(), request.path.c_str());
    if (status == 0)
      ::unlink(temp.path.c_str());
  }
  if (status != 0)
    return errno == EEXIST ? "the GIF file '" + request.path +
                                 "' exists; give --force to overwrite it"
                           : "cannot write the GIF file '" + request.path +
                                 "': " + std::strerror(errno);
  temp.path.clear();
  return {};
}

std::string momentText(const RunMoment &m) {
  if (m.point)
    return std::to_string(*m.point);
  char text[32];
  std::snprintf(text, sizeof text, "%gs",
                static_cast<double>(m.time.count()) / 1000);
  return text;
}

GifResult writeGifOn(platform::HeadlessHost &headless, ReplayHost &player,
                     const Replay &header, const GifRequest &request) {
  GifResult result;
  TempFile temp;
  result.error = openTemp(request, temp);
  if (!result.error.empty())
    return result;
  const int height =
      request.fourByThree ? kFourByThreeHeight : pc::kScreenHeight;
  platform::GifAnimation gif(temp.fd, pc::kScreenWidth, height, pc::kPcPalette);
  Span span(gif, request);

  giveUpWhenNoEntryComes(headless, player);
  PointWatch host(player, span);
  GifDisplay display(headless, span, request.fourByThree);
  platform::SilentAudio audio;
  Pacing pacing = replayPacing(header);
  if (request.pace)
    pacing.stepPeriod = *request.pace;
  ProgramRun run(host, display, audio, pacing, &player, header.challenge);
  try {
    const RunEnding ending = run.play(&player);
    if (!ending.divergence.empty()) {
      result.error = ending.divergence;
      result.diverged = true;
      return result;
    }
    // At the program's end, or where the recorded run crashed: the replay
    // went as recorded up to there.
    if (ending.crash)
      result.crash = crashLine(*ending.crash);
    span.runEnded(headless.now() + kEndHold);
  } catch (const SpanEnded &) {
  }
  if (!span.begun()) {
    result.error = "the run ends before --from " + momentText(*request.from);
    return result;
  }
  if (!gif.finish(span.ended())) {
    result.error =
        "cannot write the GIF file '" + request.path + "': " + gif.error();
    return result;
  }
  // A span the run shows no picture in (--to 0) makes no GIF, rather than
  // a file of a header alone.
  if (gif.framesWritten() == 0) {
    result.error = "the span asked for holds no picture of the run";
    return result;
  }
  result.error = putInPlace(request, temp);
  result.frames = gif.framesWritten();
  result.shown = span.ended();
  return result;
}

} // namespace

GifResult writeReplayGif(const Replay &replay, const GifRequest &request) {
  platform::HeadlessHost headless;
  ReplayHost player(headless, replay, false);
  return writeGifOn(headless, player, replay, request);
}

GifResult writeReplayGif(ReplayCursor &replay, const GifRequest &request) {
  platform::HeadlessHost headless;
  ReplayHost player(headless, replay, false);
  return writeGifOn(headless, player, replay.header(), request);
}

} // namespace hb
