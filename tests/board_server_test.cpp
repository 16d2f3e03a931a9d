// The board program as its players and its operator meet it: real HTTP to
// the real program, a real SQLite database in a folder of the test's.
// Every lie a submission can tell is refused with its reason and leaves
// nothing behind; a board killed mid-burst or on a full disk loses no entry
// it answered 201 for.
#include "board/sqlite_storage.hpp"
#include "replay/challenge_code.hpp"
#include "replay/replay_link.hpp"
#include "tests/support/board_process.hpp"
#include "tests/support/replay_scenarios.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

namespace hb::testing {
namespace {

using Json = nlohmann::json;

std::string keptReplay(const std::string &name) {
  return readFile(std::string(HB_TEST_SOURCE_DIR) + "/data/replays/" + name +
                  ".replay");
}

std::string body(const std::string &name, const std::string &key,
                 const std::string &replay) {
  return Json{{"name", name}, {"key", key}, {"replay", replay}}.dump();
}
std::string linkBody(const std::string &name, const std::string &key,
                     const std::string &link) {
  return Json{{"name", name}, {"key", key}, {"link", link}}.dump();
}

const std::string kKey = "a-key-of-twenty-chars";

// A finished run none of the others has: its seed from n.
std::string distinctReplay(long n,
                           std::optional<std::uint32_t> challenge = {}) {
  Scenario s;
  s.name = "board";
  s.clock = {static_cast<int>(n / 3600 % 24), static_cast<int>(n / 60 % 60),
             static_cast<int>(n % 60), static_cast<int>(n / 86400 % 100)};
  s.games = {Aim::none};
  s.formatVersion = kReplayFormatVersion;
  s.challenge = challenge;
  return writeReplay(record(s).replay);
}

// The text with its first match of `pattern` replaced.
std::string edited(const std::string &text, const std::string &pattern,
                   const std::string &replacement) {
  return std::regex_replace(text, std::regex(pattern), replacement,
                            std::regex_constants::format_first_only);
}

long storedSubmissions(const std::string &db) {
  auto storage = board::openSqliteStorage(db);
  long count = 0;
  storage->forEachReplay([&](std::int64_t, const std::string &) { ++count; });
  return count;
}

class Board : public ::testing::Test {
protected:
  // The config file's settings (JSON), with a rate no test here meets
  // unless it sets its own.
  void start(Json config = Json::object(), BoardProcess::Limits limits = {}) {
    if (!config.contains("submission_burst"))
      config["submission_burst"] = 100000;
    if (!config.contains("secret"))
      config["secret"] = "the-test-board-s-secret";
    std::ofstream(dir.path + "/config.json") << config.dump();
    board.emplace(std::vector<std::string>{"--db", "sqlite:" + db(), "--listen",
                                           "127.0.0.1:0", "--config",
                                           dir.path + "/config.json"},
                  dir.path + "/state", limits);
  }
  std::string db() const { return dir.path + "/board.sqlite"; }

  TempDir dir{"board"};
  std::optional<BoardProcess> board;
};

TEST_F(Board, TakesAReplayReChecksItAndRanksEachFinishedGame) {
  start();
  const HttpReply two =
      board->post(body("Alice", kKey, keptReplay("two-games-typed-ahead")));
  ASSERT_EQ(two.status, 201) << two.body;
  const Json entries = Json::parse(two.body)["entries"];
  ASSERT_EQ(entries.size(), 2u);
  // The scores and passes the re-play gives, which the file's end-of-game
  // lines record.
  const std::string text = keptReplay("two-games-typed-ahead");
  std::vector<int> recorded;
  const std::regex over(R"(\d+ over score (\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), over);
       it != std::sregex_iterator(); ++it)
    recorded.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(entries[0]["score"], recorded[0]);
  EXPECT_EQ(entries[1]["score"], recorded[1]);
  EXPECT_GE(entries[0]["passes"].get<int>(), 4);

  const HttpReply one =
      board->post(body("bob", "another-key-of-bob-s", keptReplay("scoreless")));
  ASSERT_EQ(one.status, 201) << one.body;
  EXPECT_EQ(Json::parse(one.body)["entries"][0]["score"], 0);
  EXPECT_EQ(Json::parse(one.body)["entries"][0]["rank"], 3);

  const Json all = Json::parse(board->get("/api/v1/boards/all").body);
  ASSERT_EQ(all["entries"].size(), 3u);
  EXPECT_EQ(all["entries"][0]["score"], std::max(recorded[0], recorded[1]));
  EXPECT_EQ(all["entries"][2]["name"], "bob");

  const HttpReply entry = board->get(
      "/api/v1/entries/" + std::to_string(entries[0]["id"].get<long>()));
  ASSERT_EQ(entry.status, 200);
  EXPECT_EQ(Json::parse(entry.body)["replay"], text);
  const Json player = Json::parse(board->get("/api/v1/players/ALICE").body);
  EXPECT_EQ(player["name"], "Alice");
  EXPECT_EQ(player["entries"].size(), 2u);
  EXPECT_EQ(board->get("/api/v1/players/nobody").status, 404);
  EXPECT_EQ(board->get("/api/v1/entries/999").status, 404);
}

struct BadSubmission {
  std::string name;
  std::function<std::string()> body;
  long status;
  std::string says; // in the error
};

std::string good() { return keptReplay("every-submarine-and-towers"); }

std::vector<BadSubmission> badSubmissions() {
  return {
      {"CheckpointScoreChanged",
       [] {
         return body(
             "mallory", kKey,
             edited(good(), R"(pass 1 score (\d+))", "pass 1 score 999"));
       },
       422, "line "},
      {"GameOverScoreChanged",
       [] {
         return body("mallory", kKey,
                     edited(good(), R"(over score (\d+))", "over score 999"));
       },
       422, "line "},
      {"KeyLineRemoved",
       [] {
         return body("mallory", kKey, edited(good(), R"(\n\d+ key down)", ""));
       },
       422, "line "},
      {"PaceChanged",
       [] {
         return body("mallory", kKey,
                     edited(good(), "pace 109850664ns", "pace 100000000ns"));
       },
       422, "pace"},
      {"DefaultPaceButOtherGame",
       [] {
         return body("mallory", kKey, keptReplay("bonus-passes-and-drift"));
       },
       422, "pace"},
      {"VersionChanged",
       [] {
         return body("mallory", kKey,
                     edited(good(), "program 1.2.0", "program 9.9.9"));
       },
       422, "version"},
      {"CrashedRun",
       [] {
         return body("mallory", kKey,
                     edited(good(), R"(end normal)", "end crashed signal 11"));
       },
       422, "crash"},
      {"BreakEndedRun",
       [] { return body("mallory", kKey, keptReplay("break")); }, 422, "break"},
      {"SqlInName",
       [] { return body("x');DROP TABLE entries;--", kKey, good()); }, 422,
       "name"},
      {"HtmlInName", [] { return body("<b>x</b>", kKey, good()); }, 422,
       "name"},
      {"NameTooLong", [] { return body("abcdefghijklmnopq", kKey, good()); },
       422, "name"},
      {"ControlCharacterInName", [] { return body("bo\nb", kKey, good()); },
       422, "name"},
      {"ControlCharacterInKey",
       [] { return body("bob", "a-key-\x01-twenty-chars", good()); }, 422,
       "key"},
      {"KeyTooShort", [] { return body("bob", "short", good()); }, 422, "key"},
      {"SqlInReplay",
       [] {
         return body("mallory", kKey,
                     edited(good(), "\n", "\n'); DELETE FROM entries;--\n"));
       },
       422, "line "},
      {"HtmlInReplay",
       [] {
         return body("mallory", kKey,
                     edited(good(), "\n", "\n<script>alert(1)</script>\n"));
       },
       422, "line "},
      {"ControlCharactersInReplay",
       [] {
         return body("mallory", kKey,
                     edited(good(), "\n", std::string("\n\0\x1b[2J\n", 7)));
       },
       422, "line "},
      {"NotJson", [] { return std::string("{\"name\": "); }, 400, "JSON"},
      {"NoReplay",
       [] {
         return Json{{"name", "bob"}, {"key", kKey}}.dump();
       },
       422, "replay"},
      {"OversizeBody",
       [] { return body("bob", kKey, good() + std::string(1 << 20, ' ')); },
       413, "over"},
      {"OversizeLink",
       [] {
         // A replay's text of more than a MiB, as a link of less.
         std::string text = good();
         text.insert(text.find('\n') + 1, std::string(1100 * 1024, '#'));
         return linkBody("bob", kKey, replayLinkOfText(text));
       },
       413, "more than"},
      {"DecompressionBomb",
       [] {
         return linkBody("bob", kKey,
                         replayLinkOfText(std::string(64 << 20, '0')));
       },
       413, "more than"},
      {"DamagedLink", [] { return linkBody("bob", kKey, "#replay=!!!!"); }, 422,
       "damaged"},
  };
}

TEST_F(Board, RefusesEveryLieWithItsReasonAndStoresNothing) {
  start();
  for (const BadSubmission &bad : badSubmissions()) {
    SCOPED_TRACE(bad.name);
    const HttpReply reply = board->post(bad.body());
    EXPECT_EQ(reply.status, bad.status) << reply.body;
    const Json error = Json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << reply.body;
    EXPECT_NE(error.value("error", "").find(bad.says), std::string::npos)
        << reply.body;
  }
  // A body of no stated length that grows past the limit is not read on.
  const std::string chunked =
      body("bob", kKey, good() + std::string(1 << 20, ' '));
  EXPECT_EQ(board->post(chunked, {"Transfer-Encoding: chunked"}).status, 0);
  EXPECT_EQ(
      Json::parse(board->get("/api/v1/boards/all").body)["entries"].size(), 0u);
  EXPECT_EQ(board->get("/api/v1/players/mallory").status, 404);
  board->stop();
  EXPECT_EQ(storedSubmissions(db()), 0);
  EXPECT_EQ(board::openSqliteStorage(db())->integrityProblems(), "");
}

TEST_F(Board, AFileAndItsLinkAreOneSubmissionAndANameIsItsFirstKeys) {
  start();
  const std::string text = good();
  const auto parsed = parseReplay(text);
  ASSERT_TRUE(parsed.replay);
  ASSERT_EQ(board->post(body("carol", kKey, text)).status, 201);
  const HttpReply again =
      board->post(linkBody("carol", kKey, replayLink(*parsed.replay)));
  EXPECT_EQ(again.status, 409) << again.body;
  // The other way round, and under another name: the same inputs still.
  const std::string other = keptReplay("overlapping-submarines");
  ASSERT_EQ(
      board
          ->post(linkBody("dave", kKey, replayLink(*parseReplay(other).replay)))
          .status,
      201);
  EXPECT_EQ(board->post(body("erin", kKey, other)).status, 409);

  // The name whatever its case, with another key.
  const HttpReply taken = board->post(
      body("CAROL", "not-carol-s-key-at-all", keptReplay("quick-presses")));
  EXPECT_EQ(taken.status, 403) << taken.body;
  EXPECT_EQ(
      Json::parse(board->get("/api/v1/boards/all").body)["entries"].size(), 2u);
  // Her own key still takes it.
  EXPECT_EQ(
      board->post(body("Carol", kKey, keptReplay("quick-presses"))).status,
      201);
}

TEST_F(Board, AnAddressOverItsRateWaitsAndOnlyTheProxySaysWhoIsBehindIt) {
  // Two at once, then one a hundred seconds.
  start({{"submission_burst", 2}, {"submissions_per_second", 0.01}});
  const std::string bad = body("bob", "short", good()); // cheap: refused
  EXPECT_EQ(board->post(bad).status, 422);
  EXPECT_EQ(board->post(bad).status, 422);
  const HttpReply limited = board->post(bad);
  EXPECT_EQ(limited.status, 429);
  ASSERT_TRUE(limited.headers.contains("retry-after"));
  EXPECT_GE(std::stol(limited.headers.at("retry-after")), 1);
  // Not the proxy: what it says of the address is not believed.
  EXPECT_EQ(board->post(bad, {"X-Forwarded-For: 10.1.2.3"}).status, 429);
  board.reset();

  start({{"submission_burst", 1},
         {"submissions_per_second", 0.01},
         {"proxy", "127.0.0.1"}});
  EXPECT_EQ(board->post(bad, {"X-Forwarded-For: 10.1.2.3"}).status, 422);
  EXPECT_EQ(board->post(bad, {"X-Forwarded-For: 10.1.2.3"}).status, 429);
  // The address the proxy added is the last one; what the player put
  // before it is theirs to invent.
  EXPECT_EQ(board->post(bad, {"X-Forwarded-For: 10.1.2.3, 10.9.9.9"}).status,
            422);
  EXPECT_EQ(board->post(bad, {"X-Forwarded-For: 10.1.2.4"}).status, 422);
}

// A header of the reply, or "" when it has none.
std::string headerOf(const HttpReply &reply, const std::string &name) {
  const auto it = reply.headers.find(name);
  return it == reply.headers.end() ? std::string() : it->second;
}

TEST_F(Board, APageOfAnotherOriginMayPostOnlyWhereTheConfigNamesIt) {
  const std::string allowed = "https://game.example";
  // A burst of one: the second post is over the rate.
  start({{"origins", {allowed}},
         {"submission_burst", 1},
         {"submissions_per_second", 0.01}});
  struct Case {
    std::string origin;
    bool allowed;
  };
  for (const Case &c :
       {Case{allowed, true}, Case{"https://other.example", false},
        Case{"https://game.example.evil", false}}) {
    SCOPED_TRACE(c.origin);
    const HttpReply preflight =
        http("OPTIONS", board->url + "/api/v1/entries", "",
             {"Origin: " + c.origin, "Access-Control-Request-Method: POST",
              "Access-Control-Request-Headers: content-type"});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.headers.contains("access-control-allow-origin"),
              c.allowed);
    if (c.allowed) {
      EXPECT_EQ(preflight.headers.at("access-control-allow-origin"), c.origin);
      EXPECT_NE(
          headerOf(preflight, "access-control-allow-methods").find("POST"),
          std::string::npos);
      EXPECT_NE(headerOf(preflight, "access-control-allow-headers")
                    .find("Content-Type"),
                std::string::npos);
    }
    const HttpReply day =
        http("GET", board->url + "/api/v1/day", "", {"Origin: " + c.origin});
    EXPECT_EQ(day.status, 200);
    EXPECT_EQ(day.headers.contains("access-control-allow-origin"), c.allowed);
  }
  // The page reads the wait of a refusal over the rate.
  const std::string bad = body("bob", "short", good());
  const std::vector<std::string> from{"Origin: " + allowed,
                                      "Content-Type: application/json"};
  EXPECT_EQ(board->post(bad, from).status, 422);
  const HttpReply limited = board->post(bad, from);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(headerOf(limited, "access-control-allow-origin"), allowed);
  EXPECT_NE(
      headerOf(limited, "access-control-expose-headers").find("Retry-After"),
      std::string::npos);
  board.reset();

  // A board whose config names no origin lets no other page read it.
  start();
  const HttpReply none =
      http("GET", board->url + "/api/v1/day", "", {"Origin: " + allowed});
  EXPECT_EQ(none.status, 200);
  EXPECT_FALSE(none.headers.contains("access-control-allow-origin"));
}

TEST_F(Board, AGamePlayedWithTheDaysCodeRanksOnThatDaysBoard) {
  start();
  const Json day = Json::parse(board->get("/api/v1/day").body);
  const std::string date = day["date"];
  const auto code = parseChallengeCode(day["code"].get<std::string>());
  ASSERT_TRUE(code);
  EXPECT_EQ(date, utcDate(std::chrono::system_clock::now()));
  const HttpReply daily =
      board->post(body("dana", kKey, distinctReplay(1, *code)));
  ASSERT_EQ(daily.status, 201) << daily.body;
  EXPECT_EQ(Json::parse(daily.body)["entries"][0]["daily"]["date"], date);
  // Another code: the all-time board only.
  const HttpReply other =
      board->post(body("dana", kKey, distinctReplay(2, *code ^ 1)));
  ASSERT_EQ(other.status, 201) << other.body;
  EXPECT_FALSE(Json::parse(other.body)["entries"][0].contains("daily"));

  const Json board1 =
      Json::parse(board->get("/api/v1/boards/daily/" + date).body);
  ASSERT_EQ(board1["entries"].size(), 1u);
  EXPECT_EQ(board1["entries"][0]["id"],
            Json::parse(daily.body)["entries"][0]["id"]);
  EXPECT_EQ(
      Json::parse(board->get("/api/v1/boards/all").body)["entries"].size(), 2u);
  EXPECT_EQ(board->get("/api/v1/boards/daily/2027-02-30").status, 404);
  // The code is the board's own: another secret, another code.
  board.reset();
  start({{"secret", "another-board-s-own-secret"}});
  EXPECT_NE(Json::parse(board->get("/api/v1/day").body)["code"], day["code"]);
}

TEST_F(Board, ARecheckMarksWhatNoLongerChecksAndDeletesNothing) {
  start();
  std::vector<long> ids;
  for (const char *name : {"scoreless", "quick-presses"}) {
    const HttpReply r = board->post(body("fay", kKey, keptReplay(name)));
    ASSERT_EQ(r.status, 201) << r.body;
    ids.push_back(Json::parse(r.body)["entries"][0]["id"]);
  }
  board->stop();
  const std::string state = dir.path + "/state";
  const BoardRun same =
      runBoard("--db sqlite:" + quote(db()) + " --recheck", state);
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("rechecked 2 submissions: 2 still check, 0 no "
                          "longer check"),
            std::string::npos)
      << same.out;
  // A board that takes another version only: neither checks now.
  std::ofstream(dir.path + "/other.json") << R"({"versions": ["9.9.9"]})";
  const BoardRun other =
      runBoard("--db sqlite:" + quote(db()) + " --recheck --config " +
                   quote(dir.path + "/other.json"),
               state);
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.out.find("0 still check, 2 no longer check"),
            std::string::npos)
      << other.out;
  start();
  EXPECT_EQ(
      Json::parse(board->get("/api/v1/boards/all").body)["entries"].size(), 0u);
  const Json kept =
      Json::parse(board->get("/api/v1/entries/" + std::to_string(ids[0])).body);
  EXPECT_EQ(kept["rank"], 0);
  EXPECT_NE(kept.value("recheck_failure", "").find("version"),
            std::string::npos);
}

// Submissions from several players at once until `stopAfter` are answered
// (then the caller's `during` runs); each 201's entries.
std::vector<long> burst(const BoardProcess &board,
                        const std::vector<std::string> &bodies,
                        std::size_t stopAfter,
                        const std::function<void()> &during,
                        std::vector<long> *statuses = nullptr) {
  std::mutex mutex;
  std::vector<long> stored;
  std::atomic<std::size_t> next{0}, answered{0};
  std::vector<std::thread> players;
  std::once_flag once;
  for (int t = 0; t < 6; ++t)
    players.emplace_back([&] {
      for (std::size_t i; (i = next++) < bodies.size();) {
        const HttpReply r = board.post(bodies[i]);
        std::lock_guard lock(mutex);
        if (statuses)
          statuses->push_back(r.status);
        if (r.status == 201) {
          const Json answer = Json::parse(r.body);
          for (const auto &e : answer["entries"])
            stored.push_back(e["id"]);
        }
        if (++answered == stopAfter)
          std::call_once(once, during);
      }
    });
  for (std::thread &t : players)
    t.join();
  return stored;
}

TEST_F(Board, KilledInTheMiddleOfABurstItKeepsEveryEntryItAnswered) {
  start();
  std::vector<std::string> bodies;
  for (long i = 0; i < 120; ++i)
    bodies.push_back(body("p" + std::to_string(i % 7),
                          kKey + std::to_string(i % 7),
                          distinctReplay(1000 + i)));
  const std::vector<long> stored =
      burst(*board, bodies, 40, [&] { board->killNow(); });
  ASSERT_GE(stored.size(), 30u);
  EXPECT_LT(stored.size(), bodies.size());
  board.reset();
  EXPECT_EQ(board::openSqliteStorage(db())->integrityProblems(), "");
  start();
  for (const long id : stored)
    EXPECT_EQ(board->get("/api/v1/entries/" + std::to_string(id)).status, 200)
        << id;
}

TEST_F(Board, OnAFullDiskItRefusesAndLosesNothingItAnswered) {
  start();
  // The database made, then the board started again with room for a little
  // more only.
  ASSERT_EQ(board->post(body("gus", kKey, distinctReplay(5000))).status, 201);
  board.reset();
  start({}, {.fileSize = 160 * 1024});
  std::vector<std::string> bodies;
  for (long i = 1; i <= 80; ++i)
    bodies.push_back(body("gus", kKey, distinctReplay(5000 + i)));
  std::vector<long> statuses;
  const std::vector<long> stored = burst(
      *board, bodies, 0, [] {}, &statuses);
  EXPECT_GT(std::count(statuses.begin(), statuses.end(), 503), 0);
  EXPECT_FALSE(stored.empty()); // taken while there was room
  // Nothing but taken or refused for want of room.
  for (const long s : statuses)
    EXPECT_TRUE(s == 201 || s == 503) << s;
  board.reset();
  start();
  for (const long id : stored)
    EXPECT_EQ(board->get("/api/v1/entries/" + std::to_string(id)).status, 200)
        << id;
  EXPECT_EQ(board::openSqliteStorage(db())->integrityProblems(), "");
}

TEST_F(Board, ChecksPastItsLimitInFlightAreTurnedAwayUntilOneEnds) {
  // One check at a time, and runs of many games, each a while to check.
  start({{"checks_in_flight", 1}, {"threads", 8}});
  std::vector<std::string> bodies;
  for (long i = 0; i < 48; ++i) {
    Scenario s;
    s.name = "long";
    s.clock = {1, static_cast<int>(i / 60), static_cast<int>(i % 60), 0};
    s.games = std::vector<Aim>(6, Aim::everyWait);
    s.formatVersion = kReplayFormatVersion;
    bodies.push_back(
        body("h" + std::to_string(i), kKey, writeReplay(record(s).replay)));
  }
  std::vector<long> statuses;
  burst(
      *board, bodies, 0, [] {}, &statuses);
  EXPECT_GT(std::count(statuses.begin(), statuses.end(), 503), 0);
  EXPECT_GT(std::count(statuses.begin(), statuses.end(), 201), 0);
  for (const long s : statuses)
    EXPECT_TRUE(s == 201 || s == 503) << s;
}

TEST_F(Board, ServesTheSiteButNothingOutsideIt) {
  const std::string site = dir.path + "/site";
  std::filesystem::create_directories(site + "/assets");
  std::ofstream(site + "/index.html") << "<p>the game</p>";
  std::ofstream(site + "/assets/a.css") << "p{}";
  // The build's compressed copies beside it; one a link out of the folder.
  std::ofstream(site + "/assets/a.css.br") << "brotli";
  std::ofstream(site + "/assets/a.css.gz") << "gzip";
  std::ofstream(site + "/assets/b.css") << "b{}";
  std::filesystem::create_symlink(dir.path + "/secret.txt",
                                  site + "/assets/b.css.br");
  std::ofstream(dir.path + "/secret.txt") << "not for the web";
  std::filesystem::create_symlink(dir.path + "/secret.txt", site + "/link.txt");
  std::ofstream(dir.path + "/config.json")
      << R"({"secret": "the-test-board-s-secret"})";
  board.emplace(std::vector<std::string>{"--db", "sqlite:" + db(), "--listen",
                                         "127.0.0.1:0", "--site", site,
                                         "--config", dir.path + "/config.json"},
                dir.path + "/state");
  const HttpReply page = board->get("/play/");
  EXPECT_EQ(page.body, "<p>the game</p>");
  // The page knows from its own file that a board serves it, and where.
  EXPECT_EQ(headerOf(page, "x-hull-breaker-board"), "../");
  EXPECT_EQ(headerOf(board->get("/"), "x-hull-breaker-board"), "");
  const HttpReply css = board->get("/play/assets/a.css");
  EXPECT_EQ(css.body, "p{}");
  EXPECT_EQ(css.headers.at("content-type"), "text/css");
  EXPECT_EQ(headerOf(css, "content-encoding"), "");
  struct Encoded {
    std::string path, accepted, body, encoding;
  };
  for (const Encoded &e : {
           Encoded{"/play/assets/a.css", "gzip, deflate, br", "brotli", "br"},
           Encoded{"/play/assets/a.css", "gzip", "gzip", "gzip"},
           Encoded{"/play/assets/a.css", "br;q=0, gzip;q=0.5", "gzip", "gzip"},
           Encoded{"/play/assets/a.css", "br;q=0.0, gzip;q=0", "p{}", ""},
           Encoded{"/play/assets/a.css", "identity", "p{}", ""},
           Encoded{"/play/assets/b.css", "br", "b{}", ""},
       }) {
    SCOPED_TRACE(e.path + " " + e.accepted);
    const HttpReply r = http("GET", board->url + e.path, "",
                             {"Accept-Encoding: " + e.accepted});
    EXPECT_EQ(r.body, e.body);
    EXPECT_EQ(headerOf(r, "content-encoding"), e.encoding);
    EXPECT_EQ(headerOf(r, "content-type"), "text/css");
    EXPECT_EQ(headerOf(r, "vary"), "Accept-Encoding");
  }
  for (const char *path :
       {"/play/../secret.txt", "/play/assets/../../secret.txt",
        "/play/%2e%2e/secret.txt", "/play/link.txt", "/play/.hidden",
        "/play..%2fsecret.txt", "/../secret.txt"}) {
    SCOPED_TRACE(path);
    const HttpReply r = board->get(path);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.find("not for the web"), std::string::npos);
  }
  // The board's own pages beside it, whose "Watch" plays on the site.
  EXPECT_EQ(board->get("/").headers.at("content-type"),
            "text/html; charset=utf-8");
  const HttpReply stored = board->post(body("ivy", kKey, good()));
  ASSERT_EQ(stored.status, 201);
  const long id = Json::parse(stored.body)["entries"][0]["id"];
  EXPECT_NE(board->get("/entries/" + std::to_string(id))
                .body.find("href=\"/play/#replay="),
            std::string::npos);
}

TEST(BoardProgram, SaysWhatIsWrongWithItsCommandLineInOneLine) {
  TempDir dir("board-args");
  for (const char *args :
       {"--bogus", "--listen nowhere", "--listen 1.2.3.4:99999", "--db"}) {
    SCOPED_TRACE(args);
    const BoardRun r = runBoard(args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const BoardRun bad = runBoard("--db mysql://x --recheck", dir.path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("mysql://x"), std::string::npos);
  EXPECT_EQ(runBoard("--version", dir.path).status, 0);
  EXPECT_NE(runBoard("--help", dir.path).out.find("--recheck"),
            std::string::npos);
}

TEST(BoardProgram, MakesItsSecretOnceAndKeepsItToItsOwner) {
  TempDir dir("board-secret");
  std::string code;
  for (int run = 0; run < 2; ++run) {
    BoardProcess board({"--listen", "127.0.0.1:0"}, dir.path);
    const Json day = Json::parse(board.get("/api/v1/day").body);
    if (run == 0)
      code = day["code"];
    EXPECT_EQ(day["code"], code);
  }
  const auto secret =
      std::filesystem::path(dir.path) / "hull-breaker-board" / "day-secret";
  ASSERT_TRUE(std::filesystem::exists(secret));
  EXPECT_EQ(std::filesystem::status(secret).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read |
                std::filesystem::perms::owner_write);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path) /
                                      "hull-breaker-board" / "board.sqlite"));
}

} // namespace
} // namespace hb::testing
