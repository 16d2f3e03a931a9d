// Replay links: every kept replay goes into a link and comes back as the
// same run, which checks; a link whose game was changed parts from it; a
// damaged or crafted link is one line of error, and inflating stops at the
// largest replay.
#include "replay/replay_link.hpp"
#include "replay/replay_link_text.hpp"
#include "replay/replay_runs.hpp"
#include "replay/replay_source.hpp"
#include "screens/top_level.hpp"
#include "tests/support/base64_url.hpp"
#include "tests/support/shell_helpers.hpp"
#include "tests/support/sized_replay.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <zlib.h>

namespace {

using hb::Checkpoint;
using hb::Replay;
using hb::testing::base64Url;

std::vector<std::string> keptReplays() {
  std::vector<std::string> paths;
  for (const auto &entry :
       std::filesystem::directory_iterator(HB_TEST_SOURCE_DIR "/data/replays"))
    if (entry.path().extension() == ".replay")
      paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

Replay readKept(const std::string &path) {
  std::string error;
  auto replay = hb::readReplayFile(path, error);
  EXPECT_TRUE(replay) << error;
  return replay.value_or(Replay{});
}

// The replay as a link gives it, through the program's own reading of a
// --replay argument.
std::optional<Replay> throughLink(const std::string &link, std::string &error) {
  return hb::readReplay("https://example.org/games/hull-breaker/" + link,
                        error);
}

// Raw deflate of any bytes, as a crafted link would hold them.
std::string deflated(const std::string &bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(ReplayLink, EveryKeptReplayComesBackAsTheSameRunAndChecks) {
  for (const std::string &path : keptReplays()) {
    SCOPED_TRACE(path);
    const Replay kept = readKept(path);
    const std::string link = hb::replayLink(kept);
    ASSERT_TRUE(link.starts_with("#replay="));
    EXPECT_EQ(link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmno"
                                     "pqrstuvwxyz0123456789-_",
                                     8),
              std::string::npos)
        << "a character an address would have to escape";
    std::string error;
    const auto back = throughLink(link, error);
    ASSERT_TRUE(back) << error;
    // The same run: every entry at its point, the checkpoints' scores and
    // screen digests, the end.
    ASSERT_EQ(back->entries.size(), kept.entries.size());
    EXPECT_EQ(back->pace, kept.pace);
    for (std::size_t i = 0; i < kept.entries.size(); ++i) {
      EXPECT_EQ(back->entries[i].point, kept.entries[i].point) << i;
      EXPECT_EQ(hb::describeEntry(back->entries[i]),
                hb::describeEntry(kept.entries[i]))
          << i;
    }
    std::vector<std::string> fromFile, fromLink;
    EXPECT_EQ(hb::checkReplay(kept, fromFile), "");
    EXPECT_EQ(hb::checkReplay(*back, fromLink), "");
    EXPECT_EQ(fromLink, fromFile);
    // The fragment alone, without the address, does as well.
    EXPECT_TRUE(hb::readReplay(link, error)) << error;
    // The checkpoints' row digests stay out of the link (they would take
    // half its length); their screen digests are in it.
    const hb::LinkDecode text = hb::replayTextOfLink(link);
    ASSERT_TRUE(text.text) << text.error;
    EXPECT_EQ(text.text->find(" rows "), std::string::npos);
    const auto screens = [](const std::string &t) {
      std::size_t n = 0;
      for (std::size_t at = t.find(" screen "); at != std::string::npos;
           at = t.find(" screen ", at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(screens(*text.text), screens(hb::writeReplay(kept)));
  }
}

TEST(ReplayLink, ALinkToAChangedGamePartsFromItAtTheChangedScreen) {
  Replay changed = readKept(keptReplays().front());
  int changedPoint = -1;
  for (auto &entry : changed.entries)
    if (auto *c = std::get_if<Checkpoint>(&entry.what)) {
      c->screen ^= 1;
      changedPoint = static_cast<int>(entry.point);
      break;
    }
  ASSERT_GE(changedPoint, 0);
  std::string error;
  const auto back = throughLink(hb::replayLink(changed), error);
  ASSERT_TRUE(back) << error;
  std::vector<std::string> games;
  const std::string divergence = hb::checkReplay(*back, games);
  EXPECT_NE(divergence.find(std::to_string(changedPoint)), std::string::npos)
      << divergence;
}

TEST(ReplayLink, ADamagedOrCraftedLinkIsOneLineOfError) {
  const std::string good = hb::replayLink(readKept(keptReplays().front()));
  const std::string notAReplay =
      "#replay=" + base64Url(deflated("hello, world\n"));
  struct Case {
    std::string link, says;
  } cases[] = {
      {"https://example.org/page.html", "no '#replay='"},
      {"#replay=", "not base64url"},
      {"#replay=ab*d", "not base64url"},
      {"#replay=" + base64Url("plain text, not deflated"), "damaged"},
      {good.substr(0, good.size() / 2), "damaged"},
      {good + base64Url("more"), "damaged"},
      {notAReplay, "the replay link: line 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    std::string error;
    EXPECT_FALSE(hb::readReplay(c.link, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A few kilobytes that would inflate to far more than any replay: the
// decoding stops at the limit and says so.
TEST(ReplayLink, InflatingStopsPastTheLargestReplay) {
  const std::string huge(4 * hb::kReplayMaxBytes, 'x');
  const std::string link = "#replay=" + base64Url(deflated(huge));
  ASSERT_LT(link.size(), 100'000u);
  const hb::LinkDecode decoded = hb::replayTextOfLink(link);
  EXPECT_FALSE(decoded.text);
  EXPECT_NE(decoded.error.find("more than"), std::string::npos)
      << decoded.error;
  // Up to the limit is still read (and then refused as no replay); one
  // byte more is not.
  for (const std::size_t over : {0, 1}) {
    const std::string large(hb::kReplayMaxBytes + over, 'x');
    EXPECT_EQ(
        hb::replayTextOfLink("#replay=" + base64Url(deflated(large))).text,
        over == 0 ? std::optional(large) : std::nullopt)
        << over;
  }
}

// --share makes a link whose text is as large as a replay may be, which
// --replay then reads; one whose text would be a byte more is refused.
TEST(ReplayLink, ALinkOfTheLargestTextIsMadeAndOneByteMoreIsNot) {
  hb::testing::TempDir d("link");
  for (const std::size_t over : {0, 1}) {
    SCOPED_TRACE(over);
    const std::string path = d.path + "/large.replay";
    std::ofstream(path, std::ios::binary)
        << hb::testing::sizedReplay(hb::kReplayMaxBytes + over, 1);
    const hb::ShareResult shared = hb::shareReplayFile(path);
    if (over == 0) {
      ASSERT_EQ(shared.error, "");
      const hb::LinkDecode decoded = hb::replayTextOfLink(shared.link);
      ASSERT_TRUE(decoded.text) << decoded.error;
      std::string error;
      EXPECT_TRUE(hb::readReplay(shared.link, error)) << error;
    } else {
      EXPECT_EQ(shared.link, "");
      EXPECT_NE(shared.error.find("too long for a link"), std::string::npos)
          << shared.error;
    }
  }
}

// Raw deflate of `bytes` bytes of 'x', made a piece at a time.
std::string deflatedXs(std::size_t bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::array<char, 1 << 16> in;
  in.fill('x');
  std::array<char, 1 << 16> piece;
  std::string out;
  for (std::size_t left = bytes;;) {
    const std::size_t n = std::min(left, in.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef *>(in.data());
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef *>(piece.data());
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(piece.data(), piece.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0)
      break;
  }
  deflateEnd(&z);
  return out;
}

// What the limit is for: a link of a megabyte and a half that would
// inflate to 64 times the largest replay takes no more memory than a few
// times that replay while it is refused (measured in a child, whose peak
// before the decoding is what the test had taken).
TEST(ReplayLink, InflatingAFarLargerLinkTakesLittleMemory) {
  const std::size_t inflated = 64 * hb::kReplayMaxBytes;
  const std::string link = "#replay=" + base64Url(deflatedXs(inflated));
  ASSERT_LT(link.size(), 2'000'000u);
  const auto grown = hb::testing::inChildWithin(std::chrono::seconds(120), [&] {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const hb::LinkDecode decoded = hb::replayTextOfLink(link);
    getrusage(RUSAGE_SELF, &after);
    return (decoded.text ? "decoded " : "refused ") +
           std::to_string((after.ru_maxrss - before.ru_maxrss) * 1024L);
  });
  ASSERT_TRUE(grown) << "the decoding did not end within two minutes";
  ASSERT_TRUE(grown->starts_with("refused ")) << *grown;
  const long bytes = std::stol(grown->substr(8));
  EXPECT_LT(bytes, 4 * static_cast<long>(hb::kReplayMaxBytes))
      << bytes / 1024 << " KB taken for a link that inflates to "
      << inflated / 1024 << " KB";
}

TEST(ReplayLink, ArgumentsThatAreLinksAndOnesThatAreFiles) {
  for (const char *link : {"#replay=abc", "https://example.org/#replay=abc",
                           "http://localhost:8000/index.html#replay=a"})
    EXPECT_TRUE(hb::isReplayLink(link)) << link;
  for (const char *file : {"game.replay", "./#replay=x", "replays/#1.replay"})
    EXPECT_FALSE(hb::isReplayLink(file)) << file;
}

} // namespace
