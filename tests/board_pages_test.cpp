// The board's HTML pages: what a player's name or a replay holds never
// becomes markup, and the links lead where a reader expects.
#include "board/pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace hb::board {
namespace {

StoredEntry entryOf(std::int64_t id, std::string name, int score) {
  StoredEntry entry;
  entry.id = id;
  entry.name = std::move(name);
  entry.score = score;
  entry.passes = 3;
  entry.gameIndex = 1;
  entry.day = "2027-01-04";
  entry.challenge = 0x3fa2c1;
  entry.createdAt = "2027-01-04T06:30:00Z";
  entry.rank = id;
  return entry;
}

// What a browser makes of an attribute's or an element's text.
std::string unescaped(std::string text) {
  for (const auto &[entity, character] :
       std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"},
                                                        {"&gt;", ">"},
                                                        {"&quot;", "\""},
                                                        {"&#39;", "'"},
                                                        {"&amp;", "&"}}) {
    for (std::size_t at = text.find(entity); at != std::string::npos;
         at = text.find(entity, at + character.size()))
      text.replace(at, entity.size(), character);
  }
  return text;
}

std::vector<std::string> hrefs(const std::string &html) {
  std::vector<std::string> found;
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href);
       it != std::sregex_iterator(); ++it)
    found.push_back(unescaped((*it)[1]));
  return found;
}

bool hasHref(const std::string &html, const std::string &target) {
  const auto all = hrefs(html);
  return std::find(all.begin(), all.end(), target) != all.end();
}

// Every page a text could reach, made with that text as the player's name
// and in the replay.
std::vector<std::pair<std::string, std::string>>
pagesWith(const std::string &text) {
  const PageSettings settings;
  const std::vector<StoredEntry> entries{entryOf(1, text, 900),
                                         entryOf(2, "other", 400)};
  EntryWithReplay withReplay{entries.front(),
                             "hull-breaker replay 3\nkey " + text + "\n",
                             "1.2.0 " + text};
  withReplay.entry.recheckFailure = "line 4: " + text;
  return {
      {"home", homePage(entries, entries, "2027-01-04", settings)},
      {"daily", dailyPage("2027-01-04", entries, settings)},
      {"player", playerPage(text, entries, settings)},
      {"unknown player", playerPage(text, {}, settings)},
      {"entry", entryPage(withReplay, "#replay=" + text, settings)},
  };
}

TEST(BoardPages, NoNameOrReplayBecomesMarkup) {
  // Each page made with a harmless name has as many tags as with each of
  // these: none of them opened, closed or broke out of one.
  const std::vector<std::string> plain = [] {
    std::vector<std::string> out;
    for (const auto &[kind, html] : pagesWith("plain"))
      out.push_back(html);
    return out;
  }();
  for (const std::string hostile :
       {"<script>alert(1)</script>", "\"><img src=x onerror=alert(1)>",
        "x' onmouseover='alert(1)", "Robert'); DROP TABLE entries;--",
        "</pre></code><b>bold</b>", "a&amp;b&lt;", "tab\tand\x01\x1b[31m"}) {
    const auto pages = pagesWith(hostile);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const auto &[kind, html] = pages[i];
      SCOPED_TRACE(kind + " page with " + hostile);
      EXPECT_EQ(std::count(html.begin(), html.end(), '<'),
                std::count(plain[i].begin(), plain[i].end(), '<'));
      EXPECT_EQ(std::count(html.begin(), html.end(), '"'),
                std::count(plain[i].begin(), plain[i].end(), '"'));
      EXPECT_EQ(html.find("<script"), std::string::npos);
      EXPECT_EQ(html.find('\x01'), std::string::npos);
      EXPECT_EQ(html.find('\x1b'), std::string::npos);
      // The text is still there for the reader, as written.
      if (hostile.find('\x01') == std::string::npos) {
        EXPECT_NE(unescaped(html).find(hostile), std::string::npos);
      }
    }
  }
}

TEST(BoardPages, PagesCarryNoScriptNoInlineStyleAndTheirStylesheet) {
  for (const auto &[kind, html] : pagesWith("plain")) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(html.rfind("<!doctype html>\n<html lang=\"en\">", 0), 0u);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("style="), std::string::npos);
    EXPECT_EQ(html.find("<style"), std::string::npos);
    EXPECT_FALSE(std::regex_search(html, std::regex(" on[a-z]+=")));
    // What the pages link is what the server is given to answer.
    for (const BoardStaticFile &file : boardStaticFiles()) {
      EXPECT_TRUE(hasHref(html, std::string(file.path))) << file.path;
      EXPECT_FALSE(file.body.empty()) << file.path;
    }
    EXPECT_NE(html.find("<h1>"), std::string::npos);
    EXPECT_NE(html.find("<meta name=\"description\""), std::string::npos);
  }
  // Every page leads home and to the game, wherever they are.
  PageSettings apart;
  apart.gamePage = "https://example.org/games/hull-breaker/";
  apart.home = "/";
  const std::string notFound = notFoundPage(apart);
  EXPECT_TRUE(hasHref(notFound, "/"));
  EXPECT_TRUE(hasHref(notFound, apart.gamePage));
  EXPECT_TRUE(hasHref(notFoundPage({}), PageSettings{}.home));
  EXPECT_EQ(notFound.find("<script"), std::string::npos);

  const std::string csp{pagesContentSecurityPolicy()};
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("style-src 'self'"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe"), std::string::npos);
  EXPECT_EQ(csp.find("script-src"), std::string::npos);
  // The stylesheet fetches nothing more; the icon, nothing at all.
  EXPECT_EQ(boardStylesheet().find("url("), std::string::npos);
  EXPECT_EQ(boardIcon().find("href"), std::string::npos);
}

TEST(BoardPages, BoardsLinkEachPlayerAndEntryInTheirOrder) {
  const std::vector<StoredEntry> entries{entryOf(7, "ada", 1500),
                                         entryOf(3, "Bob.b-2", 900),
                                         entryOf(12, "a b/../c?d#e", 20)};
  const std::string html = homePage(entries, {}, "2027-01-04", {});
  for (const char *target :
       {"/players/ada", "/players/Bob.b-2", "/players/a%20b%2F..%2Fc%3Fd%23e",
        "/entries/7", "/entries/3", "/entries/12", "/daily/2027-01-04"})
    EXPECT_TRUE(hasHref(html, target)) << target;
  // Placed in the order the storage ranked them, best first.
  const std::regex row("<tr><td>(\\d+)</td><td><a href=\"/players/([^\"]*)\"");
  std::vector<std::string> order;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
       it != std::sregex_iterator(); ++it)
    order.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(order, (std::vector<std::string>{"1 ada", "2 Bob.b-2",
                                             "3 a%20b%2F..%2Fc%3Fd%23e"}));
  // An empty board says so rather than showing an empty table.
  EXPECT_NE(html.find("no entries yet"), std::string::npos);
}

TEST(BoardPages, EntryPageWatchesAndChecksItsOwnReplay) {
  EntryWithReplay entry{entryOf(42, "ada", 1234), "hull-breaker replay 3\n",
                        "1.2.0"};
  const std::string link = "#replay=eJzLSM3JyVcozy_KSQEAGgQEXQ";
  struct Case {
    std::string gamePage;
    std::string watch;
  };
  for (const Case &c :
       {Case{"/", "/" + link},
        Case{"https://example.org/games/hull-breaker/",
             "https://example.org/games/hull-breaker/" + link}}) {
    const std::string html = entryPage(entry, link, PageSettings{c.gamePage});
    EXPECT_TRUE(hasHref(html, c.watch)) << c.gamePage;
    EXPECT_TRUE(hasHref(html, "/players/ada"));
    EXPECT_TRUE(hasHref(html, "/daily/2027-01-04"));
    EXPECT_NE(
        unescaped(html).find("hull-breaker --replay '" + link + "' --check"),
        std::string::npos);
    EXPECT_NE(html.find("hull-breaker --challenge 3fa2c1"), std::string::npos);
  }
  // A quote in a link stays inside the one shell word the command gives.
  const std::string quoted =
      unescaped(entryPage(entry, "#replay=a'b", PageSettings{}));
  EXPECT_NE(quoted.find("--replay '#replay=a'\\''b' --check"),
            std::string::npos);
}

TEST(BoardPages, DailyPageLinksTheDaysAroundItAndGivesTheDaysGame) {
  struct Case {
    std::string date, before, after;
  };
  for (const Case &c : {Case{"2024-02-28", "2024-02-27", "2024-02-29"},
                        Case{"2024-03-01", "2024-02-29", "2024-03-02"},
                        Case{"2023-03-01", "2023-02-28", "2023-03-02"},
                        Case{"2026-12-31", "2026-12-30", "2027-01-01"}}) {
    const std::string html = dailyPage(c.date, {}, {});
    EXPECT_TRUE(hasHref(html, "/daily/" + c.before)) << c.date;
    EXPECT_TRUE(hasHref(html, "/daily/" + c.after)) << c.date;
  }
  // The board's code of the day, when it is given, as the command that
  // plays the day's game; none before the day has begun.
  EXPECT_NE(dailyPage("2027-01-04", {}, {}, 0x00beef)
                .find("<code>hull-breaker --challenge 00beef</code>"),
            std::string::npos);
  EXPECT_NE(homePage({}, {}, "2027-01-04", {}, 0xc0ffee)
                .find("<code>hull-breaker --challenge c0ffee</code>"),
            std::string::npos);
  EXPECT_EQ(dailyPage("2027-01-05", {}, {}).find("--challenge"),
            std::string::npos);
  EXPECT_EQ(homePage({}, {}, "2027-01-05", {}).find("--challenge"),
            std::string::npos);
  // A day that is none links no neighbours (and is shown escaped).
  const std::string html = dailyPage("2027-02-30", {}, {});
  EXPECT_EQ(html.find("/daily/"), std::string::npos);
}

} // namespace
} // namespace hb::board
