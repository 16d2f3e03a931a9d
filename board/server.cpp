/*
 * Answers the board's HTTP requests with libmicrohttpd: a JSON API, HTML pages, a few built-in
 * files and, when set, a folder with the game's page. The library's threads enter through
 * onRequest, which passes each call to State::handle; that picks a reply by method and path, and
 * send queues it. A POST is rate limited first, then its body is gathered over several calls,
 * checked against the rules and handed to Storage. The threads share one State, so the limiter
 * holds a mutex, the count of running checks is atomic, and the Storage must bear calls from
 * several threads. The daemon has to be stopped before State goes away.
 */
#include "board/server.hpp"

#include "board/day_code.hpp"
#include "board/pages.hpp"
#include "replay/challenge_code.hpp"
#include "replay/replay_link.hpp"
#include "replay/replay_link_text.hpp"

#include <microhttpd.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace hb::board {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Where --site's files are served: the game's page beside the board's.
constexpr std::string_view kSitePath = "/play";

// Each address's submissions: a bucket that fills at the rate up to the
// burst; a submission takes one token.
class RateLimiter {
public:
  // The rate is in tokens a second and must be above zero, since take divides by it; the burst is
  // both the cap and what a new address starts with.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  // 0 when the address may submit now, else the seconds to wait.
  long take(const std::string &address) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // The sweep walks the whole map under the lock, so it waits until the map is large. It drops
    // only refilled buckets, so the map can stay above this size while many addresses are active.
    if (buckets_.size() > 100'000)
      forgetFull(now);
    // try_emplace leaves a known address's bucket alone; only a new one gets the full burst, and
    // it needs no refill below.
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket &b = it->second;
    if (!fresh) {
      const double seconds = std::chrono::duration<double>(now - b.at).count();
      // Refilling happens on demand, from the time since the last call, so no timer is needed.
      // With a rate of 0.5 and a burst of 5, a bucket at 0.25 gains 1 in two seconds and stands at
      // 1.25; after an hour it stands at 5, not 1800.
      b.tokens = std::min(burst_, b.tokens + seconds * rate_);
      b.at = now;
    }
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return 0;
    }
    // Rounded up, so that a client that waits this long finds a whole token: at 0.25 tokens and a
    // rate of 0.5, 0.75 / 0.5 = 1.5 gives 2 seconds. It is at least 1 because 0 means the
    // submission may go on. A refused call takes no token.
    return std::max(1L, static_cast<long>(std::ceil((1 - b.tokens) / rate_)));
  }

private:
  // The tokens are those held at the time `at`, not now; whoever reads them must add what has
  // flowed in since.
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  // The addresses whose buckets have filled again are as good as new.
  void forgetFull(Clock::time_point now) {
    // Erasing a full bucket changes nothing for its address, which would start again at the burst.
    // The iterator comes from erase, as the old one is no longer valid.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double seconds =
          std::chrono::duration<double>(now - it->second.at).count();
      if (it->second.tokens + seconds * rate_ >= burst_)
        it = buckets_.erase(it);
      else
        ++it;
    }
  }
  double rate_, burst_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

// What a handler returns, free of libmicrohttpd's types; send turns it into a response and adds
// the headers common to all replies.
struct Reply {
  unsigned status = 200;
  std::string body;
  std::string type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply json(unsigned status, const Json &body) {
  return {status, body.dump(), "application/json", {}};
}
Reply error(unsigned status, const std::string &why) {
  return json(status, Json{{"error", why}});
}

// A request's body as it comes, kept for the last call.
struct Upload {
  // Grows by one piece for each call that brings data, up to kMaxBodyBytes.
  std::string body;
  std::optional<Reply> early; // answered before the body is read
};

// Gives an empty string for a null address or one that cannot be written out, so callers need no
// error path; such peers then share one bucket in the limiter.
std::string numericAddress(const sockaddr *address) {
  if (address == nullptr)
    return "";
  char host[NI_MAXHOST] = "";
  // getnameinfo wants the size of the real structure, which differs between the two families.
  const socklen_t length = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                          : sizeof(sockaddr_in);
  // NI_NUMERICHOST keeps this from asking DNS, which could hold up a polling thread.
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return "";
  return host;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return std::string(s);
}

// Null when the request has no such header. The text belongs to the connection, so it must not be
// kept past the request.
const char *header(MHD_Connection *c, const char *name) {
  return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
}

// The optional fields are left out rather than sent as null, so a reader has to test whether they
// are there.
Json entryJson(const StoredEntry &e) {
  Json j{{"id", e.id},
         {"name", e.name},
         {"score", e.score},
         {"passes", e.passes},
         {"game", e.gameIndex},
         {"rank", e.rank},
         {"board", "all"},
         {"url", "/entries/" + std::to_string(e.id)},
         {"created_at", e.createdAt}};
  // "rank" above is the place on the board of all time; the place on the day's own board goes
  // inside "daily".
  if (e.day) {
    j["day"] = *e.day;
    j["daily"] = Json{{"date", *e.day}, {"rank", e.dayRank}};
  }
  if (e.challenge)
    j["challenge"] = challengeCodeText(*e.challenge);
  if (e.recheckFailure)
    j["recheck_failure"] = *e.recheckFailure;
  return j;
}

Json entriesJson(const std::vector<StoredEntry> &entries) {
  Json list = Json::array();
  for (const StoredEntry &e : entries)
    list.push_back(entryJson(e));
  return list;
}

// The extension is matched with its case, so ".PNG" is sent as application/octet-stream, like an
// unknown one.
std::string contentTypeOf(const std::filesystem::path &path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".gif", "image/gif"},
  };
  const auto it = kTypes.find(path.extension().string());
  return it != kTypes.end() ? it->second : "application/octet-stream";
}

// Whether an Accept-Encoding header takes `encoding` (named, and not at
// q=0).
bool acceptsEncoding(std::string_view header, std::string_view encoding) {
  // Walks the comma-separated items and lets the first one of that name decide. For "gzip;q=0,
  // br", asking for "br" passes over the first item and returns true at the second, while "gzip"
  // is refused. A "*" item is not taken as a match.
  std::size_t at = 0;
  while (at <= header.size()) {
    const std::size_t comma = header.find(',', at);
    const std::string item = trim(
        header.substr(at, comma == header.npos ? header.npos : comma - at));
    const std::size_t semicolon = item.find(';');
    const std::string name = trim(std::string_view(item).substr(0, semicolon));
    if (strcasecmp(name.c_str(), std::string(encoding).c_str()) == 0) {
      if (semicolon == std::string::npos)
        return true;
      std::string q = item.substr(semicolon + 1);
      q.erase(std::remove(q.begin(), q.end(), ' '), q.end());
      // Only a weight of zero refuses: in "q=0.000" nothing but zeros and dots follows the "q=",
      // while "q=0.5" has a 5 there and is accepted.
      return !(q.starts_with("q=0") &&
               q.find_first_not_of("0.", 2) == std::string::npos);
    }
    if (comma == header.npos)
      break;
    at = comma + 1;
  }
  return false;
}

// The parts of a path, none of them empty, "." or "..", nor hidden.
std::optional<std::vector<std::string>> safeParts(std::string_view url) {
  // Empty pieces are skipped, so "/a//b/" gives "a" and "b", and "/" gives an empty list, which is
  // the root itself. That differs from nullopt, which means the path is refused.
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= url.size()) {
    const std::size_t slash = url.find('/', at);
    const std::string_view part =
        url.substr(at, slash == std::string_view::npos ? url.npos : slash - at);
    if (!part.empty()) {
      // One test on the leading dot covers ".", ".." and hidden names. A NUL would cut the name
      // short in system calls, and a backslash is a separator on some systems.
      if (part.front() == '.' || part.find('\0') != part.npos ||
          part.find('\\') != part.npos)
        return std::nullopt;
      parts.emplace_back(part);
    }
    if (slash == std::string_view::npos)
      break;
    at = slash + 1;
  }
  return parts;
}

// Takes digits only: no sign, space or point. Zero passes too. Eighteen digits always fit in 64
// bits, so stoll cannot throw here.
std::optional<std::int64_t> positiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  return std::stoll(std::string(text));
}

} // namespace

BoardRules boardRules(const BoardSettings &settings,
                      const std::string &secret) {
  BoardRules rules;
  rules.versions = settings.versions;
  rules.cpuTime = std::chrono::milliseconds(settings.checkCpuMilliseconds);
  // The lambda holds its own copy of the secret, so the rules may outlive the argument. The clock
  // is read at each call, so a long-running server follows the change of day.
  rules.dayOfChallenge = [secret](std::uint32_t code) {
    return dayOfChallenge(secret, code, std::chrono::system_clock::now());
  };
  return rules;
}

// Runs every stored replay through the rules again and marks those that fail; nothing is deleted
// here. markFailed is called from inside forEachReplay, so a Storage has to allow writes during
// that walk.
RecheckCounts recheckAll(Storage &storage, const BoardRules &rules) {
  RecheckCounts counts;
  storage.forEachReplay([&](std::int64_t id, const std::string &text) {
    ++counts.checked;
    const std::string why = recheckReplay(text, rules);
    // An empty reason means that the replay passed.
    if (!why.empty()) {
      ++counts.failed;
      storage.markFailed(id, why);
    }
  });
  return counts;
}

struct BoardServer::State {
  BoardSettings settings;
  // Held by reference: the caller's storage must outlive the server.
  Storage &storage;
  // Must stay declared before `rules`: members are set up in this order, and the rules are built
  // from this member after the constructor's argument has been moved from.
  std::string secret;
  BoardRules rules;
  RateLimiter limiter;
  // Submissions being verified at this moment, over all threads.
  std::atomic<unsigned> checks{0};
  MHD_Daemon *daemon = nullptr;
  PageSettings pages;

  State(const BoardSettings &s, Storage &st, std::string sec)
      : settings(s), storage(st), secret(std::move(sec)),
        rules(boardRules(s, secret)),
        limiter(s.submissionsPerSecond, s.submissionBurst) {
    // With the site served here, "Watch" plays on it.
    pages.gamePage =
        s.site && s.gamePage == "/" ? std::string(kSitePath) + "/" : s.gamePage;
  }

  // The player's address: the peer's, or, when the peer is the proxy, the
  // last address the proxy put in X-Forwarded-For.
  std::string clientAddress(MHD_Connection *c) const {
    const auto *info =
        MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const std::string peer = numericAddress(info ? info->client_addr : nullptr);
    // The header is read only when the peer is the proxy, because a client can write anything in
    // it. The comparison is of text, so the setting must be spelled as numericAddress prints it.
    if (settings.proxy && peer == *settings.proxy) {
      if (const char *forwarded = header(c, "X-Forwarded-For")) {
        const std::string_view all(forwarded);
        const auto comma = all.rfind(',');
        // Earlier items may come from the client itself: for "a, b" the answer is "b". An empty
        // last item falls back to the peer.
        const std::string last =
            trim(comma == all.npos ? all : all.substr(comma + 1));
        if (!last.empty())
          return last;
      }
    }
    return peer;
  }

  std::string today() const {
    return utcDate(std::chrono::system_clock::now());
  }

  // Goes from the cheap steps to the dear ones: decode, take a slot, verify, store. The first that
  // refuses ends it with its own status.
  Reply submit(const std::string &body) {
    auto decoded = decodeSubmission(body);
    if (auto *refusal = std::get_if<Refusal>(&decoded))
      return error(static_cast<unsigned>(refusal->status), refusal->error);
    // A bounded count of checks at once: past it, the board is busy.
    if (checks.fetch_add(1) >= settings.checksInFlight) {
      // fetch_add gives the count before adding: with a limit of 2 and two checks running, the
      // third reads 2 and is turned away. It had already added itself, so it must take that back
      // or the slot would be lost.
      checks.fetch_sub(1);
      Reply r = error(503, "the board is busy checking; try again soon");
      r.headers.emplace_back("Retry-After", "1");
      return r;
    }
    auto verified =
        verifySubmission(std::get<SubmissionRequest>(decoded), rules);
    // The slot covers verifying alone; the time spent in storage does not count against the limit.
    checks.fetch_sub(1);
    if (auto *refusal = std::get_if<Refusal>(&verified))
      return error(static_cast<unsigned>(refusal->status), refusal->error);
    const SubmitOutcome outcome =
        storage.submit(std::get<Submission>(verified));
    switch (outcome.kind) {
    case SubmitOutcome::Kind::duplicate:
      return error(409, "these inputs are on the board already");
    case SubmitOutcome::Kind::nameTaken:
      return error(403, "the name belongs to another key");
    case SubmitOutcome::Kind::stored:
      break;
    }
    // One submission may yield several entries, so the reply is a list.
    Json list = Json::array();
    for (const StoredEntry &e : outcome.entries) {
      Json j = entryJson(e);
      list.push_back(j);
    }
    return json(201, Json{{"entries", list}});
  }

  // Every HTML page made by the board goes through here to get its Content-Security-Policy; the
  // site's own files do not, and are sent without it.
  Reply pageReply(unsigned status, std::string html) const {
    Reply r{status, std::move(html), "text/html; charset=utf-8", {}};
    r.headers.emplace_back("Content-Security-Policy",
                           std::string(pagesContentSecurityPolicy()));
    return r;
  }

  // Returns nullopt only for a path outside /api/v1/. An unknown path under it gets a JSON 404, so
  // an API client is not handed an HTML page.
  std::optional<Reply> api(const std::string &url) {
    constexpr std::string_view kApi = "/api/v1/";
    if (!url.starts_with(kApi))
      return std::nullopt;
    const std::string_view rest = std::string_view(url).substr(kApi.size());
    if (rest == "boards/all") {
      // A query with no day set asks for the board of all time.
      BoardQuery q;
      return json(200, Json{{"board", "all"},
                            {"entries", entriesJson(storage.board(q))}});
    }
    if (rest.starts_with("boards/daily/")) {
      // 13 is the length of "boards/daily/"; the prefix and the number must change together, as
      // with the 8 in the cases below.
      const std::string date(rest.substr(13));
      if (!isDate(date))
        return error(404, "not a date: use YYYY-MM-DD");
      BoardQuery q;
      q.day = date;
      return json(200, Json{{"board", "daily"},
                            {"date", date},
                            {"entries", entriesJson(storage.board(q))}});
    }
    if (rest.starts_with("entries/")) {
      const auto id = positiveNumber(rest.substr(8));
      // Text that is not a number never reaches storage and gets the same 404 as an unknown id.
      const auto found = id ? storage.entry(*id) : std::nullopt;
      if (!found)
        return error(404, "no such entry");
      Json j = entryJson(found->entry);
      j["replay"] = found->replayText;
      j["program"] = found->programVersion;
      return json(200, j);
    }
    if (rest.starts_with("players/")) {
      const std::string name(rest.substr(8));
      if (!isGoodName(name))
        return error(404, "no such player");
      // The lookup uses the folded name, while the reply shows the name as the first entry found
      // spells it.
      const auto entries = storage.player(foldName(name));
      if (entries.empty())
        return error(404, "no such player");
      return json(200, Json{{"name", entries.front().name},
                            {"entries", entriesJson(entries)}});
    }
    if (rest == "day") {
      const std::string date = today();
      return json(200,
                  Json{{"date", date},
                       {"code", challengeCodeText(dayCode(secret, date))}});
    }
    return error(404, "no such API path");
  }

  // nullopt means that no page has this path, so get goes on to the site's files; a page whose
  // date, name or entry is bad answers its own 404.
  std::optional<Reply> page(const std::string &url) {
    if (url == "/") {
      BoardQuery q;
      const std::string date = today();
      BoardQuery daily;
      daily.day = date;
      return pageReply(200, homePage(storage.board(q), storage.board(daily),
                                     date, pages, dayCode(secret, date)));
    }
    if (url.starts_with("/daily/")) {
      const std::string date = url.substr(7);
      if (!isDate(date))
        return pageReply(404, notFoundPage(pages));
      BoardQuery q;
      q.day = date;
      // The day's code once the day has begun (dates compare as text),
      // never before, as /api/v1/day gives it.
      const auto code =
          date <= today() ? std::optional<std::uint32_t>(dayCode(secret, date))
                          : std::nullopt;
      return pageReply(200, dailyPage(date, storage.board(q), pages, code));
    }
    if (url.starts_with("/players/")) {
      const std::string name = url.substr(9);
      if (!isGoodName(name))
        return pageReply(404, notFoundPage(pages));
      const auto entries = storage.player(foldName(name));
      // A well-formed name without entries still gets the player's page, but with status 404.
      return pageReply(entries.empty() ? 404 : 200,
                       playerPage(entries.empty() ? name : entries.front().name,
                                  entries, pages));
    }
    if (url.starts_with("/entries/")) {
      const auto id = positiveNumber(std::string_view(url).substr(9));
      const auto found = id ? storage.entry(*id) : std::nullopt;
      if (!found)
        return pageReply(404, notFoundPage(pages));
      // The link is made from the stored replay at each view rather than kept beside it.
      ReplayCursor cursor(found->replayText);
      const std::string link = replayLinkOfText(replayLinkText(cursor));
      return pageReply(200, entryPage(*found, link, pages));
    }
    for (const BoardStaticFile &file : boardStaticFiles())
      if (url == file.path) {
        Reply r{200, std::string(file.body), std::string(file.contentType), {}};
        r.headers.emplace_back("Cache-Control", "max-age=3600");
        return r;
      }
    return std::nullopt;
  }

  // The site's files under /play/ (the game's page at /play/ itself), or
  // the copy beside one that the build compressed (FILE.br, FILE.gz) when
  // the browser takes that encoding: the program's download is a quarter
  // as large.
  std::optional<Reply> siteFile(const std::string &url,
                                const std::string &accepted = {}) const {
    // Every nullopt from here ends as the board's 404 page, so a refused path looks the same as a
    // missing file.
    if (!settings.site || !url.starts_with(kSitePath))
      return std::nullopt;
    const std::string_view rest =
        std::string_view(url).substr(kSitePath.size());
    // Keeps "/playful" out: after the prefix there must be nothing or a slash.
    if (!rest.empty() && rest.front() != '/')
      return std::nullopt;
    const auto parts = safeParts(rest);
    if (!parts)
      return std::nullopt;
    std::filesystem::path path = *settings.site;
    for (const std::string &part : *parts)
      path /= part;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
      path /= "index.html";
    // What the path names, links followed, must stay in the folder.
    const auto root = std::filesystem::canonical(*settings.site, ec);
    if (ec)
      return std::nullopt;
    // canonical fails when the path does not exist, so this also catches missing files.
    const auto real = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec))
      return std::nullopt;
    const auto inside = [&](const std::filesystem::path &p) {
      // Compares whole path components, not characters: with the root "/srv/site", the path
      // "/srv/site2/a" stops at "site2" and is outside, though its text begins with the root's.
      const auto [rootEnd, at] =
          std::mismatch(root.begin(), root.end(), p.begin(), p.end());
      return rootEnd == root.end();
    };
    if (!inside(real))
      return std::nullopt;
    std::filesystem::path sent = real;
    std::string encoding;
    // Tried in this order, so br wins when the browser takes both.
    for (const auto &[name, suffix] :
         {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
      if (!acceptsEncoding(accepted, name))
        continue;
      const auto copy = std::filesystem::canonical(real.string() + suffix, ec);
      // The copy is checked against the root on its own, since it may be a link that leads
      // elsewhere.
      if (!ec && std::filesystem::is_regular_file(copy, ec) && inside(copy)) {
        sent = copy;
        encoding = name;
        break;
      }
    }
    std::ifstream in(sent, std::ios::binary);
    if (!in)
      return std::nullopt;
    std::ostringstream body;
    // The whole file is read into memory for each request, and send copies it once more.
    body << in.rdbuf();
    // The type comes from the original's name: "app.js.br" is still JavaScript, and
    // Content-Encoding tells the rest.
    Reply r{200, body.str(), contentTypeOf(real), {}};
    // Sent even when no compressed copy was used, so that a cache does not give one browser the
    // form chosen for another.
    r.headers.emplace_back("Vary", "Accept-Encoding");
    if (!encoding.empty())
      r.headers.emplace_back("Content-Encoding", encoding);
    // The page's mark that a board serves it, and where the board is from
    // the page's folder (/play/), so that the page asks for the board's API
    // only here, not of every static host.
    r.headers.emplace_back("X-Hull-Breaker-Board", "../");
    return r;
  }

  // The board's own paths come first, so a file of the site can never take their place.
  Reply get(const std::string &url, const std::string &accepted) {
    if (auto r = api(url))
      return *r;
    if (auto r = page(url))
      return *r;
    if (auto r = siteFile(url, accepted))
      return *r;
    return pageReply(404, notFoundPage(pages));
  }

  // The Origin, when it is one the board lets post from a browser.
  std::optional<std::string> allowedOrigin(MHD_Connection *c) const {
    const char *origin = header(c, "Origin");
    if (origin == nullptr)
      return std::nullopt;
    // Compared as exact text, scheme and port included; the setting has to match what browsers
    // send.
    for (const std::string &o : settings.origins)
      if (o == origin)
        return o;
    return std::nullopt;
  }

  MHD_Result send(MHD_Connection *c, const Reply &reply) {
    // MHD_RESPMEM_MUST_COPY makes the library take its own copy, since the Reply is often a
    // temporary that is gone before the bytes are sent.
    MHD_Response *response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char *>(reply.body.data()),
        MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
      return MHD_NO;
    MHD_add_response_header(response, "Content-Type", reply.type.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    for (const auto &[name, value] : reply.headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    if (const auto origin = allowedOrigin(c)) {
      MHD_add_response_header(response, "Access-Control-Allow-Origin",
                              origin->c_str());
      // A page of another origin reads how long to wait before it tries
      // again, as the program does.
      MHD_add_response_header(response, "Access-Control-Expose-Headers",
                              "Retry-After");
      MHD_add_response_header(response, "Vary", "Origin");
    }
    const MHD_Result queued = MHD_queue_response(c, reply.status, response);
    // Queueing takes its own reference to the response; this gives up ours, whether or not
    // queueing worked.
    MHD_destroy_response(response);
    return queued;
  }

  // Storage that is away is 503, with no more said than that.
  Reply guarded(const std::function<Reply()> &work) {
    // Turns exceptions into replies, so that they do not run up into the C library that called us.
    // The exception's text is not sent to the client.
    try {
      return work();
    } catch (const StorageUnavailable &) {
      Reply r = error(503, "the board's database is unavailable; try again "
                           "soon");
      r.headers.emplace_back("Retry-After", "5");
      return r;
    } catch (const std::exception &) {
      return error(500, "the board met an internal error");
    }
  }

  // The library calls this several times for one request: first with the headers and *context
  // null, then once for each piece of a body, and last with *size at 0. *context carries the
  // Upload between the calls.
  MHD_Result handle(MHD_Connection *c, const std::string &url,
                    const std::string &method, const char *data,
                    std::size_t *size, void **context) {
    if (method == "GET" || method == "HEAD") {
      if (*context == nullptr) {
        *context = new Upload;
        return MHD_YES;
      }
      const char *accepted = header(c, "Accept-Encoding");
      // HEAD runs the same code as GET; the library leaves the body out and keeps the headers.
      return send(c, guarded([&] {
                    return get(url, accepted != nullptr ? accepted : "");
                  }));
    }
    if (method == "OPTIONS") {
      if (*context == nullptr) {
        *context = new Upload;
        return MHD_YES;
      }
      // The answer to a browser's preflight. It names no origin itself: send adds that for an
      // allowed one, and without it the browser does not go on to post.
      Reply r{204, "", "text/plain", {}};
      r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
      r.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
      return send(c, r);
    }
    if (method != "POST" || url != "/api/v1/entries") {
      if (*context == nullptr) {
        *context = new Upload;
        return MHD_YES;
      }
      return send(c, error(method == "POST" ? 404 : 405,
                           "the board takes POST /api/v1/entries and GETs"));
    }
    auto *upload = static_cast<Upload *>(*context);
    if (upload == nullptr) {
      upload = new Upload;
      *context = upload;
      // Refused before its body is read: over the rate, or too large by
      // its own word.
      if (const long wait = limiter.take(clientAddress(c)); wait > 0) {
        Reply r = error(429, "too many submissions from this address");
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        upload->early = r;
      } else if (const char *length = header(c, "Content-Length")) {
        const auto n = positiveNumber(length);
        // A length that is not a plain number of at most 18 digits counts as too large.
        if (!n || *n > static_cast<std::int64_t>(kMaxBodyBytes))
          upload->early =
              error(413, "the body is over " + std::to_string(kMaxBodyBytes) +
                             " bytes");
      }
      // Answered now, its body unread (the connection then closes).
      if (upload->early)
        return send(c, *upload->early);
      return MHD_YES;
    }
    if (upload->early) {
      *size = 0;
      return MHD_YES;
    }
    // Setting *size to 0 tells the library that the piece has been used; otherwise it would offer
    // the same bytes again.
    if (*size != 0) {
      // A body without a length that grows past the limit: the connection
      // is closed rather than read on (an answer cannot be sent before
      // the body has been read).
      if (upload->body.size() + *size > kMaxBodyBytes)
        return MHD_NO;
      upload->body.append(data, *size);
      *size = 0;
      return MHD_YES;
    }
    // No data on a later call means that the body is complete.
    return send(c, guarded([&] { return submit(upload->body); }));
  }
};

namespace {

// The state is the pointer given to MHD_start_daemon, so it must stay where it is while the daemon
// runs; the unique_ptr in BoardServer sees to that.
MHD_Result onRequest(void *cls, MHD_Connection *c, const char *url,
                     const char *method, const char *, const char *data,
                     std::size_t *size, void **context) {
  auto *state = static_cast<BoardServer::State *>(cls);
  return state->handle(c, url, method, data, size, context);
}

void onCompleted(void *, MHD_Connection *, void **context,
                 MHD_RequestTerminationCode) {
  // Runs however the request ended, a dropped connection included, so the Upload is freed in this
  // one place. Deleting null is harmless.
  delete static_cast<Upload *>(*context);
  *context = nullptr;
}

} // namespace

BoardServer::BoardServer(const BoardSettings &settings, Storage &storage,
                         std::string secret)
    : state_(std::make_unique<State>(settings, storage, std::move(secret))) {}

// Stopping first ends the threads that use State before the member holding it is destroyed.
BoardServer::~BoardServer() { stop(); }

// Returns the port really bound, which matters when the setting is 0 and the system picks one.
// Throws std::runtime_error when the address is not numeric or the daemon cannot start.
std::uint16_t BoardServer::start() {
  const BoardSettings &s = state_->settings;
  addrinfo hints{};
  // Numeric flags only: a host name is refused rather than looked up.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const std::string port = std::to_string(s.listenPort);
  if (getaddrinfo(s.listenHost.c_str(), port.c_str(), &hints, &found) != 0 ||
      found == nullptr)
    throw std::runtime_error("cannot listen on '" + s.listenHost +
                             "': not a numeric address");
  sockaddr_storage address{};
  // Copied because freeaddrinfo takes the found address away; sockaddr_storage has room for either
  // family.
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  const bool six = found->ai_family == AF_INET6;
  freeaddrinfo(found);
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
  if (six)
    flags |= MHD_USE_IPv6;
  // The options are variadic and read as unsigned int, hence the casts; a wider type would garble
  // the arguments after it. MHD_OPTION_SOCK_ADDR decides the address and port that are bound, and
  // MHD_OPTION_END must close the list.
  state_->daemon = MHD_start_daemon(
      flags, s.listenPort, nullptr, nullptr, &onRequest, state_.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&address),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(s.threads),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(s.connectionLimit),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      static_cast<unsigned>(s.perAddressConnections),
      MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(s.connectionTimeoutSeconds),
      MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END);
  if (state_->daemon == nullptr)
    throw std::runtime_error("cannot listen on " + s.listenHost + ":" + port +
                             ": " + std::strerror(errno));
  const auto *info =
      MHD_get_daemon_info(state_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : s.listenPort;
}

void BoardServer::stop() {
  if (state_ && state_->daemon) {
    // Returns once the daemon's threads have ended, so no handler runs after it.
    MHD_stop_daemon(state_->daemon);
    // Cleared so that a second stop, as from the destructor, does nothing.
    state_->daemon = nullptr;
  }
}

} // namespace hb::board
