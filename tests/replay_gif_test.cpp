// A recorded run as an animated GIF, read back with giflib and laid frame
// over frame as a viewer does: at every moment it shows the picture the
// window's renderer draws of the screen the game showed then, held as long
// as the game held it; no frame repeats the one before, each stores only
// the rectangle that changed; a span shows that part of the run.
#include "console/console.hpp"
#include "pc/text_mode/text_renderer.hpp"
#include "platform/forwarding_host.hpp"
#include "platform/headless/headless.hpp"
#include "replay/gif_animation.hpp"
#include "replay/replay_gif.hpp"
#include "replay/replay_runs.hpp"
#include "screens/top_level.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <variant>

namespace {

using namespace hb;
using namespace std::chrono_literals;
using platform::Duration;

const std::string kKept = HB_TEST_SOURCE_DIR "/data/replays/";

struct TempDir : hb::testing::TempDir {
  TempDir() : hb::testing::TempDir("gif") {}
};

Replay readKept(const std::string &name) {
  std::string error;
  auto replay = readReplayFile(kKept + name, error);
  EXPECT_TRUE(replay) << error;
  return replay.value_or(Replay{});
}

// -- The GIF as a viewer shows it ---------------------------------------------

struct GifFrame {
  long start = 0, delay = 0; // hundredths of a second
  int left = 0, top = 0, width = 0, height = 0;
  // The whole picture after this frame, as 0xRRGGBB.
  const std::vector<std::uint32_t> &picture;
  // Whether the frame changed anything, and whether each edge of its
  // rectangle holds a pixel that changed.
  bool changed = false, edgesChanged = false;
};

struct GifFile {
  int width = 0, height = 0, frames = 0;
  long length = 0; // hundredths
  bool loops = false;
};

GifFile readGif(const std::string &path,
                const std::function<void(const GifFrame &)> &each = {}) {
  GifFile info;
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (gif == nullptr)
    return info;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  info.width = gif->SWidth;
  info.height = gif->SHeight;
  info.frames = gif->ImageCount;
  std::vector<std::uint32_t> picture(
      static_cast<std::size_t>(info.width) * info.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    for (int k = 0; k < image.ExtensionBlockCount; ++k) {
      const ExtensionBlock &block = image.ExtensionBlocks[k];
      if (block.Function == APPLICATION_EXT_FUNC_CODE &&
          block.ByteCount == 11 &&
          std::string(reinterpret_cast<char *>(block.Bytes), 11) ==
              "NETSCAPE2.0")
        info.loops = true;
    }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc &d = image.ImageDesc;
    const ColorMapObject *map =
        d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    bool changed = false;
    bool top = false, bottom = false, left = false, right = false;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor)
          continue;
        const GifColorType c = map->Colors[index];
        const std::uint32_t rgb = c.Red << 16 | c.Green << 8 | c.Blue;
        std::uint32_t &pixel =
            picture[static_cast<std::size_t>(d.Top + y) * info.width + d.Left +
                    x];
        if (pixel == rgb && i > 0)
          continue;
        pixel = rgb;
        changed = true;
        top = top || y == 0;
        bottom = bottom || y == d.Height - 1;
        left = left || x == 0;
        right = right || x == d.Width - 1;
      }
    if (each)
      each({info.length, control.DelayTime, d.Left, d.Top, d.Width, d.Height,
            picture, changed, top && bottom && left && right});
    info.length += control.DelayTime;
  }
  DGifCloseFile(gif, &error);
  return info;
}

// -- The same run drawn by the renderer ---------------------------------------

// Every screen the console presented, at its time, to a display that
// presents at the GIF's own rate.
struct Present {
  Duration at;
  platform::Cells cells;
};
class Presents final : public platform::Display {
public:
  explicit Presents(platform::Host &clock) : clock_(clock) {}
  void present(const platform::Frame &frame) override {
    shown.push_back({clock_.now(), frame.cells});
  }
  Duration frameInterval() override { return 20ms; }
  std::vector<Present> shown;

private:
  platform::Host &clock_;
};

// The time each input point was come to.
class PointTimes final : public platform::ForwardingHost {
public:
  explicit PointTimes(platform::Host &inner) : ForwardingHost(inner) {}
  void inputPoint(std::uint64_t n) override {
    inner_.inputPoint(n);
    reached.emplace(n, inner_.now());
  }
  std::map<std::uint64_t, Duration> reached;
};

struct HeadlessRun {
  std::vector<Present> shown;
  Duration end{};
  std::map<std::uint64_t, Duration> points;
  // When the run first came to input point n or past it.
  Duration pointAt(std::uint64_t n) const {
    const auto at = points.lower_bound(n);
    EXPECT_NE(at, points.end()) << "the run never came to point " << n;
    return at == points.end() ? end : at->second;
  }
};

HeadlessRun playHeadless(const Replay &replay) {
  platform::HeadlessHost headless;
  headless.idleLimit = Duration::max();
  ReplayHost player(headless, replay, false);
  PointTimes host(player);
  Presents display(headless);
  platform::RecordingAudio audio;
  Console console(host, display, audio);
  Pacing pacing = replayPacing(replay);
  GameContext program(console, pacing);
  CheckpointTaker taker(program, player);
  program.observer = &taker;
  try {
    runProgram(program);
  } catch (const ProgramEnd &) {
  } catch (const ReplayCrashReached &) {
  }
  return {std::move(display.shown), headless.now(), std::move(host.reached)};
}

std::vector<std::uint32_t> rendered(const platform::Cells &cells, int height) {
  std::vector<std::uint32_t> image(pc::kScreenPixels);
  pc::renderScreen(image, cells, platform::Cursor{}, pc::BlinkPhase{},
                   pc::argbPalette());
  std::vector<std::uint32_t> out(static_cast<std::size_t>(pc::kScreenWidth) *
                                 height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < pc::kScreenWidth; ++x)
      out[y * pc::kScreenWidth + x] =
          image[y * pc::kScreenHeight / height * pc::kScreenWidth + x] &
          0xFFFFFF;
  return out;
}

long centis(Duration t) { return static_cast<long>(t / 10ms); }

GifRequest toFile(const std::string &path) {
  GifRequest request;
  request.path = path;
  return request;
}

std::string writeGif(const Replay &replay, GifRequest request) {
  const GifResult result = writeReplayGif(replay, request);
  EXPECT_EQ(result.error, "");
  return request.path;
}

// The moments to look at: the middle of every presented screen held for a
// tenth of a second or more, from `from` on.
struct Look {
  long at; // hundredths, in the GIF's time
  std::vector<std::uint32_t> picture;
};
std::vector<Look> looksAt(const HeadlessRun &run, Duration from, Duration to,
                          int height, int every) {
  std::vector<Look> looks;
  for (std::size_t i = 0; i < run.shown.size(); i += every) {
    const Duration start = run.shown[i].at;
    const Duration end =
        i + 1 < run.shown.size() ? run.shown[i + 1].at : run.end;
    const Duration middle = start + (end - start) / 2;
    if (end - start >= 100ms && middle > from + 50ms && middle < to - 50ms)
      looks.push_back(
          {centis(middle - from), rendered(run.shown[i].cells, height)});
  }
  return looks;
}

// Whether the GIF shows each look's picture at its moment.
void expectShows(const std::string &path, const std::vector<Look> &looks) {
  std::size_t next = 0, seen = 0;
  readGif(path, [&](const GifFrame &f) {
    while (next < looks.size() && looks[next].at < f.start + f.delay) {
      if (looks[next].at >= f.start) {
        EXPECT_TRUE(f.picture == looks[next].picture)
            << "at " << looks[next].at << " hundredths";
        ++seen;
      }
      ++next;
    }
  });
  EXPECT_EQ(seen, looks.size());
  EXPECT_GT(seen, 5u);
}

TEST(ReplayGif, ShowsEveryScreenOfTheRunAtItsTime) {
  TempDir d;
  const Replay replay = readKept("every-submarine-and-towers.replay");
  const HeadlessRun run = playHeadless(replay);
  const std::string path = writeGif(replay, toFile(d.path + "/run.gif"));
  int frames = 0;
  const GifFile gif = readGif(path, [&](const GifFrame &f) {
    ++frames;
    EXPECT_GE(f.delay, 2) << "frame " << frames;
    if (frames == 1)
      return;
    // Nothing repeats the frame before; the rectangle is the change's own.
    EXPECT_TRUE(f.changed) << "frame " << frames;
    EXPECT_TRUE(f.edgesChanged) << "frame " << frames << ": " << f.width << "x"
                                << f.height << "+" << f.left << "+" << f.top;
  });
  EXPECT_EQ(gif.width, 720);
  EXPECT_EQ(gif.height, 400);
  EXPECT_TRUE(gif.loops);
  // The run, and the last picture two seconds more.
  EXPECT_NEAR(gif.length, centis(run.end + 2s), 1);
  expectShows(path, looksAt(run, {}, run.end, 400, 5));
}

TEST(ReplayGif, FourByThreeStretchesEachRowOfPixels) {
  TempDir d;
  const Replay replay = readKept("scoreless.replay");
  const HeadlessRun run = playHeadless(replay);
  GifRequest request = toFile(d.path + "/tall.gif");
  request.fourByThree = true;
  const std::string path = writeGif(replay, request);
  const GifFile gif = readGif(path);
  EXPECT_EQ(gif.width, 720);
  EXPECT_EQ(gif.height, 540);
  expectShows(path, looksAt(run, {}, run.end, 540, 7));
}

// A run that crashed is drawn up to where it crashed, as far as a check
// goes with it, and its last picture held as at any end.
TEST(ReplayGif, ACrashedRunIsDrawnUpToItsCrash) {
  TempDir d;
  Replay crashed = readKept("every-submarine-and-towers.replay");
  std::size_t cut = 0;
  while (!std::holds_alternative<Checkpoint>(crashed.entries[cut++].what)) {
  }
  crashed.entries.resize(cut);
  crashed.entries.push_back({crashed.entries.back().point + 5,
                             RunEnd{RunEnd::Kind::crashed, SIGSEGV}, 0});
  const HeadlessRun run = playHeadless(crashed);
  const GifResult result =
      writeReplayGif(crashed, toFile(d.path + "/crashed.gif"));
  ASSERT_EQ(result.error, "");
  // It says where the run crashed, as the check does.
  std::vector<std::string> lines;
  EXPECT_EQ(checkReplay(crashed, lines), "");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(result.crash, lines.back());
  const GifFile gif = readGif(d.path + "/crashed.gif");
  EXPECT_NEAR(gif.length, centis(run.end + 2s), 1);
  expectShows(d.path + "/crashed.gif", looksAt(run, {}, run.end, 400, 3));
}

// A span given in seconds or in input points starts with the picture shown
// at its start and lasts as long as it does.
TEST(ReplayGif, ASpanShowsThatPartOfTheRun) {
  TempDir d;
  const Replay replay = readKept("every-submarine-and-towers.replay");
  const HeadlessRun run = playHeadless(replay);
  GifRequest seconds = toFile(d.path + "/seconds.gif");
  seconds.from = RunMoment{std::nullopt, 20'500ms};
  seconds.to = RunMoment{std::nullopt, 31'000ms};
  const std::string path = writeGif(replay, seconds);
  EXPECT_NEAR(readGif(path).length, 1050, 1);
  expectShows(path, looksAt(run, 20'500ms, 31'000ms, 400, 1));

  // The points of two entries of the replay: from the first to the second,
  // each the moment the run came to it.
  const std::uint64_t first = replay.entries[replay.entries.size() / 3].point;
  const std::uint64_t second =
      replay.entries[replay.entries.size() * 2 / 3].point;
  GifRequest points = toFile(d.path + "/points.gif");
  points.from = RunMoment{first, {}};
  points.to = RunMoment{second, {}};
  const std::string pointsPath = writeGif(replay, points);
  const Duration firstAt = run.pointAt(first), secondAt = run.pointAt(second);
  EXPECT_NEAR(readGif(pointsPath).length, centis(secondAt - firstAt), 1);
  expectShows(pointsPath, looksAt(run, firstAt, secondAt, 400, 1));

  // An end past the run's: the run to its end, and its last picture held.
  GifRequest past = toFile(d.path + "/past.gif");
  past.from = RunMoment{std::nullopt, 20'500ms};
  past.to = RunMoment{
      std::nullopt,
      std::chrono::duration_cast<std::chrono::milliseconds>(run.end + 60s)};
  const std::string pastPath = writeGif(replay, past);
  EXPECT_NEAR(readGif(pastPath).length, centis(run.end + 2s - 20'500ms), 1);
  expectShows(pastPath, looksAt(run, 20'500ms, run.end, 400, 3));

  // At a faster pace the same game takes less time.
  GifRequest faster = toFile(d.path + "/faster.gif");
  faster.pace = std::chrono::milliseconds(55);
  const GifFile quick = readGif(writeGif(replay, faster));
  EXPECT_LT(quick.length, centis(run.end + 2s) * 3 / 4);
  EXPECT_GT(quick.length, centis(run.end + 2s) / 4);

  GifRequest late = toFile(d.path + "/late.gif");
  late.from = RunMoment{
      std::nullopt,
      std::chrono::duration_cast<std::chrono::milliseconds>(run.end + 10s)};
  const GifResult result = writeReplayGif(replay, late);
  EXPECT_NE(result.error.find("ends before --from"), std::string::npos)
      << result.error;
  EXPECT_NE(access(late.path.c_str(), F_OK), 0);
}

// Pictures straight into the animation, some held for less than the two
// hundredths a frame must last, then one held for longer than a frame's
// delay can say: a brief picture gives way to the next, which takes its
// time; every other starts at its own time to the nearest hundredth; the
// frames' delays add up to the whole length exactly.
TEST(ReplayGif, BriefPicturesGiveWayAndTheDelaysAddUpExactly) {
  TempDir d;
  const std::string path = d.path + "/brief.gif";
  constexpr int kWidth = 4, kHeight = 2;
  const struct {
    std::uint8_t colour;
    Duration at;
  } shown[] = {{1, 0ms},  {2, 5ms},  {3, 14ms},
               {4, 26ms}, {5, 40ms}, {6, 1004ms}};
  const Duration end = 1004ms + 700s; // the last held 70 000 hundredths
  {
    platform::GifAnimation gif(
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
        kWidth, kHeight, pc::kPcPalette);
    for (const auto &s : shown)
      gif.show(std::vector<std::uint8_t>(kWidth * kHeight, s.colour), s.at);
    ASSERT_TRUE(gif.finish(end)) << gif.error();
  }
  auto colourOf = [](std::uint32_t rgb) {
    for (std::size_t i = 0; i < pc::kPcPalette.size(); ++i) {
      const pc::Rgb c = pc::kPcPalette[i];
      if ((std::uint32_t{c.red} << 16 | c.green << 8 | c.blue) == rgb)
        return static_cast<int>(i);
    }
    return -1;
  };
  // Each picture's start in the file, as a viewer shows it.
  std::vector<std::pair<int, long>> starts;
  const GifFile file = readGif(path, [&](const GifFrame &f) {
    EXPECT_GE(f.delay, 2) << "at " << f.start;
    const int colour = colourOf(f.picture[0]);
    if (starts.empty() || starts.back().first != colour)
      starts.emplace_back(colour, f.start);
  });
  // 2 and 3 come within two hundredths of 1 and take its place from 0;
  // 5 comes a hundredth after 4 and takes its place.
  auto nearest = [](Duration t) { return centis(t + 5ms); };
  const std::vector<std::pair<int, long>> expected{
      {3, nearest(shown[0].at)},
      {5, nearest(shown[3].at)},
      {6, nearest(shown[5].at)},
  };
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(file.length, nearest(end));
}

// The GIF is made as any file the user makes: its mode as the umask lets.
TEST(ReplayGif, TheFileTakesTheModeTheUmaskGives) {
  TempDir d;
  const Replay replay = readKept("scoreless.replay");
  for (const mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    GifRequest request = toFile(d.path + "/run.gif");
    request.force = true;
    request.to = RunMoment{std::nullopt, 1s};
    const mode_t before = umask(mask);
    const GifResult result = writeReplayGif(replay, request);
    umask(before);
    ASSERT_EQ(result.error, "");
    struct stat st {};
    ASSERT_EQ(stat(request.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

} // namespace
