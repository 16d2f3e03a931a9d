// The board's HTML pages, rendered by the server from what the storage
// gives. Every text from a player or a replay is escaped; the pages carry
// no script and no inline style, so the Content-Security-Policy below can
// forbid both, and their look comes from one stylesheet at a fixed path.
#pragma once

#include "board/storage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hb::board {

struct PageSettings {
  // Where the game's page is: the base the "Watch" link puts its
  // "#replay=…" after. "/play/" when the board serves the site itself
  // (--site), else the game page's address.
  std::string gamePage = "/";
  // The boards' own home page, where the pages' title and "Boards" lead.
  std::string home = "/";
};

// The path the pages link their stylesheet from; the server answers it
// with boardStylesheet() as text/css.
inline constexpr std::string_view boardStylesheetPath = "/board.css";
std::string_view boardStylesheet();

// The pages' icon (SVG), answered at its path as image/svg+xml.
inline constexpr std::string_view boardIconPath = "/board-icon.svg";
std::string_view boardIcon();

// Every file the pages link, for the server to answer at its path with its
// type: the stylesheet and the icon.
struct BoardStaticFile {
  std::string_view path;
  std::string_view contentType;
  std::string_view body;
};
std::vector<BoardStaticFile> boardStaticFiles();

// The Content-Security-Policy header's value for every page (and the
// stylesheet): nothing but the board's own stylesheet and images. (No
// script runs on a page; connect-src 'self' lets a tool that fetches the
// site's robots.txt from within the page, as Lighthouse does, reach it.)
std::string_view pagesContentSecurityPolicy();

// `/`: the all-time board and the board of `date` (today, YYYY-MM-DD).
// `todayCode`, the board's challenge code of the day, is shown as the
// command that plays today's game.
std::string homePage(const std::vector<StoredEntry> &allTime,
                     const std::vector<StoredEntry> &today,
                     const std::string &date, const PageSettings &settings,
                     std::optional<std::uint32_t> todayCode = std::nullopt);

// `/daily/DATE`: the games played with that day's code. `dayCode` is the
// board's code of that day, shown once the day has begun (none before).
std::string dailyPage(const std::string &date,
                      const std::vector<StoredEntry> &entries,
                      const PageSettings &settings,
                      std::optional<std::uint32_t> dayCode = std::nullopt);

// `/players/NAME`: a player's entries, best first. `name` is as asked for
// when the player has no entries (the page then says so).
std::string playerPage(const std::string &name,
                       const std::vector<StoredEntry> &entries,
                       const PageSettings &settings);

// `/entries/ID`: one entry, with "Watch" (the game's page with
// `replayLink`, the "#replay=…" fragment of the entry's replay) and "Check
// it yourself" (the command that re-checks it, as text).
std::string entryPage(const EntryWithReplay &entry,
                      const std::string &replayLink,
                      const PageSettings &settings);

// Any other path (answered with 404).
std::string notFoundPage(const PageSettings &settings);

// Text made safe inside HTML elements and double-quoted attributes.
std::string escapeHtml(std::string_view text);

} // namespace hb::board
