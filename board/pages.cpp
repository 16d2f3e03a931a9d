/*
 * Builds the board's HTML pages as strings, and holds the stylesheet, the icon and the content
 * security policy that go with them. Each page function puts a body together from the entries it
 * is given and hands it to page(), which adds the frame around it. page() escapes the title, the
 * description and the links from the settings, but inserts the body as it stands, so whoever
 * builds a body must escape the outside text in it. Nothing here reads the storage or the clock:
 * entries, dates and codes come in as arguments, and entries are shown in the order given.
 */
#include "board/pages.hpp"

#include "replay/challenge_code.hpp"

#include <chrono>
#include <cstdio>
#include <string>

namespace hb::board {

namespace {

// How many entries a board's table on the home page lists.
constexpr std::size_t homeBoardLength = 20;

// A path segment: everything but the unreserved characters percent-encoded,
// so that a name can never leave its segment or its attribute.
std::string pathSegment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Goes byte by byte and unsigned, so a letter of several UTF-8 bytes gets one escape for each:
  // "é" becomes "%C3%A9", and "a/b" becomes "a%2Fb".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The text as one shell word in single quotes, a quote in it closed,
// escaped and opened again.
std::string shellQuoted(std::string_view text) {
  // Between single quotes a POSIX shell takes every character as it is except the quote itself, so
  // that is the only one to treat: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// The command that plays a day's game, whose entries rank on its board.
std::string dayGame(std::string_view which, std::uint32_t code) {
  // The opening words go in without escaping, so callers must pass fixed text of their own, as
  // both do here.
  return "<p>" + std::string(which) +
         " game, which ranks on this board: <code>hull-breaker --challenge " +
         challengeCodeText(code) + "</code></p>\n";
}

// A day of the calendar a number of days from `date` (YYYY-MM-DD), or
// nothing when `date` is not one.
std::optional<std::string> dayFrom(const std::string &date, int days) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  char end = 0;
  // The last %c is there to stay unmatched: three conversions mean the text ended right after the
  // day, four that something followed it.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2u-%2u%c", &year,
                                       &month, &day, &end) != 3)
    return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{month},
                                        std::chrono::day{day}};
  // sscanf takes a month 13 or a 30 February without complaint; the calendar check has to come
  // before the conversion to days below.
  if (!ymd.ok())
    return std::nullopt;
  // Going through a count of days carries over the ends of months and years: 2024-12-31 and one
  // day give 2025-01-01, and 2024-03-01 less one gives 2024-02-29.
  const std::chrono::year_month_day next{std::chrono::sys_days{ymd} +
                                         std::chrono::days{days}};
  char text[16];
  // Padded with zeros to the shape the function itself accepts, so its result can go into a day's
  // link and come back as a date.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int{next.year()},
                unsigned{next.month()}, unsigned{next.day()});
  return text;
}

// Encoded for a URL, which is not the same as escaped for HTML; the callers still put the result
// through escapeHtml before it goes into an attribute.
std::string playerHref(std::string_view name) {
  return "/players/" + pathSegment(name);
}

// The digits of a number need neither encoding nor escaping, so the tables put this link into
// their markup directly.
std::string entryHref(std::int64_t id) {
  return "/entries/" + std::to_string(id);
}

std::string dailyHref(std::string_view date) {
  return "/daily/" + pathSegment(date);
}

// The page around a body: the language, the title and description the
// search engines show, the stylesheet, the board's links.
std::string page(std::string_view title, std::string_view description,
                 std::string_view body, const PageSettings &settings) {
  std::string out;
  // The extra 1024 bytes are a guess at the frame's size that saves reallocations; a longer page
  // still grows as it needs.
  out.reserve(body.size() + 1024);
  out += "<!doctype html>\n<html lang=\"en\">\n<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n<title>";
  // Title and description are escaped here, so callers pass them as plain text. Escaped before as
  // well, an ampersand in a name would show as "&amp;".
  out += escapeHtml(title);
  out += "</title>\n<meta name=\"description\" content=\"";
  out += escapeHtml(description);
  out += "\">\n<meta name=\"theme-color\" content=\"#000000\">\n"
         "<link rel=\"icon\" href=\"";
  out += boardIconPath;
  out += "\" type=\"image/svg+xml\">\n<link rel=\"stylesheet\" href=\"";
  out += boardStylesheetPath;
  out += "\">\n</head>\n<body>\n<header>\n"
         "<p class=\"title\"><a href=\"";
  out += escapeHtml(settings.home);
  out += "\">HULL BREAKER</a> score board</p>\n"
         "<nav aria-label=\"Board\"><a href=\"";
  out += escapeHtml(settings.home);
  out += "\">Boards</a> <a href=\"";
  out += escapeHtml(settings.gamePage);
  out += "\">Play the game</a></nav>\n</header>\n<main>\n";
  // Already markup, so it must not be escaped again: its tags would show as text.
  out += body;
  out += "</main>\n<footer>\n<p>Every score here was re-played from its "
         "replay before it counted; each entry's page gives the command that "
         "checks it again.</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

// What a board's table says about when an entry was made: its date, with
// the whole time machine-readable.
std::string playedCell(const StoredEntry &entry) {
  // A text shorter than ten characters is shown whole, since substr from 0 does not throw.
  std::string out = "<td><time datetime=\"" + escapeHtml(entry.createdAt) +
                    "\">" + escapeHtml(entry.createdAt.substr(0, 10)) +
                    "</time></td>";
  return out;
}

// A board's table: the entries in the order given, placed 1, 2, 3…
std::string boardTable(std::string_view caption,
                       const std::vector<StoredEntry> &entries) {
  std::string out;
  // A sentence takes the place of a table that would have headings and no rows; the caption still
  // says which board is empty.
  if (entries.empty()) {
    out += "<p class=\"empty\">";
    out += escapeHtml(caption);
    out += ": no entries yet.</p>\n";
    return out;
  }
  out += "<div class=\"table\"><table>\n<caption>";
  out += escapeHtml(caption);
  out += "</caption>\n<thead><tr><th scope=\"col\">Place</th>"
         "<th scope=\"col\">Player</th><th scope=\"col\">Score</th>"
         "<th scope=\"col\">Passes</th><th scope=\"col\">Played</th>"
         "</tr></thead>\n<tbody>\n";
  // The place is the row's position and not the entry's rank, which counts over all time: the best
  // game of a day stands at 1 even when its rank is 57. Entries with equal scores still get places
  // of their own, in the order given.
  std::size_t place = 0;
  for (const StoredEntry &entry : entries) {
    ++place;
    out += "<tr><td>" + std::to_string(place) + "</td><td><a href=\"" +
           escapeHtml(playerHref(entry.name)) + "\">" + escapeHtml(entry.name) +
           "</a></td><td><a href=\"" + entryHref(entry.id) + "\">" +
           std::to_string(entry.score) + "</a></td><td>" +
           std::to_string(entry.passes) + "</td>" + playedCell(entry) +
           "</tr>\n";
  }
  out += "</tbody>\n</table></div>\n";
  return out;
}

// Copies the leading entries. The smaller of the two counts keeps the end inside the vector: 5
// entries with a limit of 20 give 5, and an empty list gives an empty one.
std::vector<StoredEntry> firstOf(const std::vector<StoredEntry> &entries,
                                 std::size_t count) {
  return {entries.begin(),
          entries.begin() +
              static_cast<std::ptrdiff_t>(std::min(count, entries.size()))};
}

} // namespace

// Makes text fit for HTML content and for attributes in either kind of quotes. It goes over the
// input once, so the ampersand of an escape it has just written is not escaped again; run twice
// over the same text, "<" would end up as "&amp;lt;". Bytes from 0x80 up pass unchanged, which
// keeps UTF-8 whole.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
    // count as below 0x20 and be replaced. Newline and tab pass, which the replay text in its pre
    // block relies on for its lines; a carriage return is replaced.
    default:
      // A control character is no text HTML may hold: it shows as the
      // replacement character.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') ||
          c == 0x7f)
        out += "&#xFFFD;";
      else
        out += c;
    }
  }
  return out;
}

std::string_view pagesContentSecurityPolicy() {
  // Whatever is not named falls to 'none', scripts among them. Styles may come only from the
  // board's own address, so a style attribute or a style element in a page would have no effect:
  // looks have to go through a class and the stylesheet below.
  return "default-src 'none'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// The view points at a string literal, which lives as long as the program, so it may be kept and
// handed on without a copy. The class names have to match those the page functions write, such as
// "failed", "watch" and "days".
std::string_view boardStylesheet() {
  // The game's text screen: its black, its grey text, its bright white,
  // yellow and cyan, in a fixed-pitch face.
  return R"css(html {
  background: #000;
  color: #aaa;
  font: 16px/1.5 ui-monospace, "DejaVu Sans Mono", "Liberation Mono", monospace;
}
body {
  margin: 0 auto;
  padding: 0 1em;
  max-width: 60em;
}
a { color: #55ffff; }
a:visited { color: #ff55ff; }
a:focus-visible { outline: 2px solid #fff; outline-offset: 2px; }
header {
  display: flex;
  flex-wrap: wrap;
  gap: 0 2em;
  align-items: baseline;
  justify-content: space-between;
  border-bottom: 1px solid #555;
}
header nav { display: flex; gap: 1.5em; }
.title { margin: 0.8em 0; color: #fff; }
.title a { color: #ffff55; font-weight: bold; text-decoration: none; }
h1 { color: #ffff55; font-size: 1.5em; margin: 0.8em 0 0.4em; }
h2 { color: #fff; font-size: 1.15em; margin: 1.4em 0 0.4em; }
.table { overflow-x: auto; }
table { border-collapse: collapse; min-width: 100%; }
caption { text-align: left; color: #fff; padding: 0.3em 0; }
th, td { padding: 0.2em 0.8em; text-align: right; white-space: nowrap; }
th:nth-child(2), td:nth-child(2) { text-align: left; }
th { color: #fff; border-bottom: 1px solid #555; }
tbody tr:nth-child(even) { background: #111; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.2em 1.5em; }
dt { color: #fff; }
dd { margin: 0; }
pre {
  background: #111;
  color: #aaa;
  border: 1px solid #555;
  padding: 0.6em;
  overflow-x: auto;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
}
.command { color: #fff; }
.watch { font-size: 1.25em; font-weight: bold; }
.failed { color: #ff5555; }
.days { display: flex; gap: 1.5em; }
footer { border-top: 1px solid #555; margin-top: 2em; font-size: 0.875em; }
)css";
}

// Served as a file of its own, so it needs the xmlns: without it a browser does not take the file
// for an SVG image.
std::string_view boardIcon() {
  // The destroyer on the sea, in the text screen's colours.
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><rect width="16" height="16" fill="#000"/><path d="M2 8h12l-2 3H4z" fill="#aaa"/><path d="M6 6h3v2H6z" fill="#fff"/><path d="M0 12h16v2H0z" fill="#55f"/></svg>
)svg";
}

// Uses the same path constants that page() writes into its links, so the address a page asks for
// and the one listed here change together.
std::vector<BoardStaticFile> boardStaticFiles() {
  return {{boardStylesheetPath, "text/css; charset=utf-8", boardStylesheet()},
          {boardIconPath, "image/svg+xml", boardIcon()}};
}

std::string homePage(const std::vector<StoredEntry> &allTime,
                     const std::vector<StoredEntry> &today,
                     const std::string &date, const PageSettings &settings,
                     std::optional<std::uint32_t> todayCode) {
  std::string body = "<h1>HULL BREAKER's best scores</h1>\n<h2>All time</h2>\n";
  // Both lists are cut to the home page's length here, so a caller may pass longer ones; the page
  // of a day shows its list whole.
  body += boardTable("The best scores of all time",
                     firstOf(allTime, homeBoardLength));
  body += "<h2>Today, <a href=\"" + escapeHtml(dailyHref(date)) + "\">" +
          escapeHtml(date) + "</a></h2>\n";
  // Without a code the line with the command is left out, and the table follows directly.
  if (todayCode)
    body += dayGame("Today's", *todayCode);
  body += boardTable("Today's best games on today's challenge code",
                     firstOf(today, homeBoardLength));
  return page("HULL BREAKER score board",
              "The best HULL BREAKER scores of all time and of today, each "
              "re-played from its replay before it counted.",
              body, settings);
}

std::string dailyPage(const std::string &date,
                      const std::vector<StoredEntry> &entries,
                      const PageSettings &settings,
                      std::optional<std::uint32_t> dayCode) {
  std::string body = "<h1>The board of " + escapeHtml(date) + "</h1>\n";
  body += "<p>The games played with this board's challenge code of the "
          "day.</p>\n";
  if (dayCode)
    body += dayGame("The day's", *dayCode);
  body += boardTable("The day's best games", entries);
  // Both are empty when the date is not a real one, and the links to other days are then left out.
  // They go in as link text without escaping because dayFrom writes nothing but digits and dashes.
  const auto before = dayFrom(date, -1);
  const auto after = dayFrom(date, 1);
  if (before && after) {
    body += "<nav class=\"days\" aria-label=\"Days\"><a href=\"" +
            escapeHtml(dailyHref(*before)) + "\">The day before, " + *before +
            "</a><a href=\"" + escapeHtml(dailyHref(*after)) +
            "\">The day after, " + *after + "</a></nav>\n";
  }
  // The date goes in unescaped here, unlike in the body above, because page() escapes both texts
  // itself.
  return page("HULL BREAKER board of " + date,
              "The best HULL BREAKER games played with the challenge code of " +
                  date + ", each re-played from its replay before it counted.",
              body, settings);
}

std::string playerPage(const std::string &name,
                       const std::vector<StoredEntry> &entries,
                       const PageSettings &settings) {
  // The spelling stored with the first entry wins over the one passed in. The test for an empty
  // list has to come first, since front() on an empty vector is undefined.
  const std::string shown = entries.empty() ? name : entries.front().name;
  std::string body = "<h1>" + escapeHtml(shown) + "</h1>\n";
  if (entries.empty()) {
    body += "<p>No player of that name has an entry on this board.</p>\n";
  } else {
    body += "<div class=\"table\"><table>\n<caption>" + escapeHtml(shown) +
            "'s entries, best first</caption>\n<thead><tr>"
            "<th scope=\"col\">Rank</th><th scope=\"col\">Score</th>"
            "<th scope=\"col\">Passes</th><th scope=\"col\">Day</th>"
            "<th scope=\"col\">Played</th></tr></thead>\n<tbody>\n";
    for (const StoredEntry &entry : entries) {
      body += "<tr><td>";
      // A rank of 0 or less stands for an entry that is out of the ranking; it stays in the list
      // with words in place of a number. The literal is wrapped in std::string because both
      // branches must come to one type.
      body += entry.rank > 0 ? std::to_string(entry.rank)
                             : std::string("<span class=\"failed\">no longer "
                                           "checks</span>");
      body += "</td><td><a href=\"" + entryHref(entry.id) + "\">" +
              std::to_string(entry.score) + "</a></td><td>" +
              std::to_string(entry.passes) + "</td><td>";
      // Only the link depends on the day. The cell around it is written either way, so each row
      // keeps its five cells and the Played column stays in line.
      if (entry.day)
        body += "<a href=\"" + escapeHtml(dailyHref(*entry.day)) + "\">" +
                escapeHtml(*entry.day) + "</a>";
      body += "</td>" + playedCell(entry) + "</tr>\n";
    }
    body += "</tbody>\n</table></div>\n";
  }
  return page(shown + " on the HULL BREAKER board",
              "HULL BREAKER entries of the player " + shown +
                  ", each re-played from its replay before it counted.",
              body, settings);
}

std::string entryPage(const EntryWithReplay &entry,
                      const std::string &replayLink,
                      const PageSettings &settings) {
  const StoredEntry &e = entry.entry;
  const std::string score = std::to_string(e.score);
  std::string body = "<h1>" + score + " by <a href=\"" +
                     escapeHtml(playerHref(e.name)) + "\">" +
                     escapeHtml(e.name) + "</a></h1>\n";
  // Independent of the rank test further down: this paragraph hangs on the stored failure text,
  // the words in the Rank line on the rank.
  if (e.recheckFailure)
    body += "<p class=\"failed\">This entry no longer checks with this "
            "board's build: " +
            escapeHtml(*e.recheckFailure) + "</p>\n";
  // The two parts are joined as they are, with nothing put between them, so the replay link has to
  // bring whatever separates it from the game page's address. With the default "/" the result is
  // that slash followed by the link.
  body += "<p class=\"watch\"><a href=\"" +
          escapeHtml(settings.gamePage + replayLink) +
          "\">Watch the game</a></p>\n<dl>\n<dt>Score</dt><dd>" + score +
          "</dd>\n<dt>Passes</dt><dd>" + std::to_string(e.passes) +
          "</dd>\n<dt>Rank</dt><dd>" +
          (e.rank > 0 ? std::to_string(e.rank) + " of all time"
                      : std::string("none: it no longer checks")) +
          "</dd>\n<dt>Game</dt><dd>" + std::to_string(e.gameIndex) +
          " of its run</dd>\n";
  if (e.day)
    body += "<dt>Day</dt><dd><a href=\"" + escapeHtml(dailyHref(*e.day)) +
            "\">" + escapeHtml(*e.day) + "</a></dd>\n";
  if (e.challenge)
    body += "<dt>Challenge</dt><dd><code>" + challengeCodeText(*e.challenge) +
            "</code></dd>\n";
  body += "<dt>Played</dt><dd><time datetime=\"" + escapeHtml(e.createdAt) +
          "\">" + escapeHtml(e.createdAt) +
          "</time></dd>\n<dt>Version</dt><dd>" +
          escapeHtml(entry.programVersion) + "</dd>\n</dl>\n";
  // The order of the two wrappings matters. The link is quoted for the shell first, and the whole
  // command is then escaped for HTML; the browser undoes the outer layer, so what a reader copies
  // is the shell's own text. The other way round, HTML escapes would end up inside the quoted
  // word.
  body += "<h2>Check it yourself</h2>\n<p>The game re-plays the replay "
          "headless and says whether every score in it is what the game "
          "gives:</p>\n<pre class=\"command\"><code>" +
          escapeHtml("hull-breaker --replay " + shellQuoted(replayLink) +
                     " --check") +
          "</code></pre>\n";
  // Needs the challenge code, so an entry without one gets only the replay command above.
  if (e.challenge)
    body += "<p>Play the same submarines: <code>hull-breaker --challenge " +
            challengeCodeText(*e.challenge) + "</code></p>\n";
  // Escaped like any other outside text; the browser turns it back, so the replay can be copied
  // from the page.
  body +=
      "<h2>The replay</h2>\n<pre>" + escapeHtml(entry.replayText) + "</pre>\n";
  return page(score + " by " + e.name + " on the HULL BREAKER board",
              "A HULL BREAKER game of " + score + " points by " + e.name +
                  ", re-played from its replay before it counted: watch it "
                  "or check it yourself.",
              body, settings);
}

// Does not repeat the address that was asked for, so nothing from the request gets into the page;
// only the settings vary it.
std::string notFoundPage(const PageSettings &settings) {
  return page("Not found on the HULL BREAKER board",
              "This page is not on the HULL BREAKER score board.",
              "<h1>Not found</h1>\n<p>There is no such page on this board. "
              "<a href=\"" +
                  escapeHtml(settings.home) +
                  "\">The boards</a> list every entry.</p>\n",
              settings);
}

} // namespace hb::board
