/*
 * Finds the score board to talk to, keeps the player's name and key in a small text file, and
 * exchanges JSON with the board over HTTP. submitToBoard and boardDayCode both join an address,
 * send it through request, and turn the HttpAnswer into a value or into one line for the player; a
 * status of 0 is their sign that no complete answer came. boardIdentity reads the board file,
 * fills in what is missing and writes it back before it hands out the identity, so a new key is on
 * disk before the caller has it.
 */
#include "app/board_client.hpp"

#include "replay/challenge_code.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace hb {

namespace {

// No answer a board gives is longer than this: beyond it, the answer is
// not a board's.
constexpr std::size_t kMostAnswerBytes = 1 << 20;
constexpr long kConnectSeconds = 5;
// Limits the whole request, connecting included: a slow connection eats into these 30 seconds and
// does not add 5 to them.
constexpr long kAnswerSeconds = 30;

std::string boardFile(const std::string &folder) {
  return folder + "/board.conf";
}

// The board file's lines: "board URL", "name NAME", "key KEY".
struct BoardFile {
  std::string board, name, key;
};

// A missing or unreadable file gives three empty fields, the same as a first run. Each line is cut
// at its first space, so a value may hold spaces itself: "name Red Fox" gives "Red Fox". Of two
// lines for one field the later counts, and lines with another field name are skipped, so they are
// gone once writeBoardFile has replaced the file.
BoardFile readBoardFile(const std::string &folder) {
  BoardFile file;
  std::ifstream in(boardFile(folder));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
      continue;
    const std::string field = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    if (field == "board")
      file.board = value;
    else if (field == "name")
      file.name = value;
    else if (field == "key")
      file.key = value;
  }
  return file;
}

// Written whole beside the old one, flushed, and renamed over it: the key
// is never lost to a write that fails half way. Readable by its owner only.
bool writeBoardFile(const std::string &folder, const BoardFile &file,
                    std::string &error) {
  // The error code is not looked at: if the folder could not be made, the open below fails and
  // gives the reason.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  const std::string path = boardFile(folder);
  // In the same folder, so that the rename stays within one file system and replaces the old file
  // in one step; the process number keeps two running programs from writing to the same temporary
  // file.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::string text;
  if (!file.board.empty())
    text += "board " + file.board + "\n";
  text += "name " + file.name + "\nkey " + file.key + "\n";
  // A short write counts as a failure, and fsync runs only after a whole one. The flush has to
  // come before the rename, or a power cut could leave the new name on a file whose contents never
  // reached the disk.
  bool written = ::write(fd, text.data(), text.size()) ==
                     static_cast<ssize_t>(text.size()) &&
                 ::fsync(fd) == 0;
  // Saved here because the close below may change errno.
  const int writeErrno = errno;
  // close stands first in the condition so that it runs even after a failed write; the other way
  // round the descriptor would stay open.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write '" + path +
            "': " + std::strerror(written ? errno : writeErrno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// 32 random bytes in hexadecimal, from the system's random source.
std::optional<std::string> newKey() {
  unsigned char bytes[32];
  // RAND_bytes returns 1 only on success; on anything else there is no key at all, since the bytes
  // could not be relied on to be random.
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    // Two digits for each byte, high half first: 0xA7 adds "a7", and the 32 bytes make 64
    // characters.
    key += kHex[byte >> 4];
    key += kHex[byte & 15];
  }
  return key;
}

// Takes off every slash at the end, so that boardAddress does not double one: "host/b//" with
// "/api/v1/day" becomes "host/b/api/v1/day".
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

// The board's origin and path prefix joined to one of its paths ("/x").
std::string boardAddress(const std::string &board, const std::string &path) {
  return withoutTrailingSlash(board) + path;
}

// Filled by the two callbacks while the transfer runs, but the status is set only after the
// transfer has ended well. An answer cut off half way may leave text in the body, yet its status
// stays 0.
struct HttpAnswer {
  long status = 0; // 0: no answer
  std::string body;
  std::string retryAfter;
  std::string error; // why there is no answer
};

// libcurl hands over the body in pieces, and each call adds one. The size is tested before the
// piece is added, so the body can reach kMostAnswerBytes but not pass it. Returning fewer bytes
// than were given makes libcurl fail the transfer, and request then reports no answer.
std::size_t takeBody(char *data, std::size_t size, std::size_t count,
                     void *user) {
  auto *answer = static_cast<HttpAnswer *>(user);
  const std::size_t bytes = size * count;
  if (answer->body.size() + bytes > kMostAnswerBytes)
    return 0; // ends the transfer
  answer->body.append(data, bytes);
  return bytes;
}

// libcurl calls this once for each complete header line, without a terminating zero, hence the
// copy into a string. Header names are compared without regard to case, as HTTP has it.
// "Retry-After: 120" and its line end leave "120"; the value stays text, since it is only shown to
// the player.
std::size_t takeHeader(char *data, std::size_t size, std::size_t count,
                       void *user) {
  auto *answer = static_cast<HttpAnswer *>(user);
  const std::string line(data, size * count);
  constexpr std::string_view kRetry = "retry-after:";
  if (line.size() > kRetry.size() &&
      strncasecmp(line.c_str(), kRetry.data(), kRetry.size()) == 0) {
    std::string value = line.substr(kRetry.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    answer->retryAfter =
        first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  // The full size is returned for headers of no interest too: a smaller number would end the
  // transfer.
  return size * count;
}

// One request: a GET, or a POST of `json` when it is not empty.
HttpAnswer request(const std::string &url, const std::string &json) {
  HttpAnswer answer;
  // A function-local static, so libcurl is started by the first request and once only; a failed
  // start is remembered, and later requests fail at once.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(
      ready ? curl_easy_init() : nullptr, curl_easy_cleanup);
  if (!curl) {
    answer.error = "the HTTP library cannot start";
    return answer;
  }
  CURL *c = curl.get();
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // A board is reached by HTTP or HTTPS and nothing else, and where it
  // says: no redirect is followed.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kAnswerSeconds);
  // Keeps libcurl from using signals for its time-outs, so it does not disturb the program's own
  // signal handling.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, takeHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "hull-breaker");
  // Declared outside the block below because libcurl does not copy the list: it must live until
  // the transfer has run.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      nullptr, curl_slist_free_all);
  if (!json.empty()) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Setting the fields is what turns the request into a POST. libcurl keeps only the pointer,
    // which holds because `json` belongs to the caller and outlives this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(json.size()));
  }
  const CURLcode result = curl_easy_perform(c);
  // Errors of the network and of the callbacks end up here. An HTTP error such as 404 does not: it
  // is a complete answer, left to the caller to judge by its status.
  if (result != CURLE_OK) {
    answer.error =
        errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    return answer;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

// "1st", "2nd", "3rd", "11th", "22nd".
std::string ordinal(std::int64_t n) {
  // 11, 12 and 13 keep "th" whatever their last digit, in every hundred: 112 gives "112th", while
  // 121 has 21 as its last two digits and gives "121st".
  const std::int64_t lastTwo = n % 100;
  const char *suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    if (n % 10 == 1)
      suffix = "st";
    else if (n % 10 == 2)
      suffix = "nd";
    else if (n % 10 == 3)
      suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// The board's "error", else what the status says.
std::string reasonOf(const HttpAnswer &answer) {
  // With exceptions turned off, text that is not JSON gives a value that is not an object. A
  // proxy's HTML page with status 502 therefore reads as "HTTP 502".
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (json.is_object() && json.contains("error") && json["error"].is_string())
    return json["error"].get<std::string>();
  return "HTTP " + std::to_string(answer.status);
}

// An entry's address may come as a path on the board's host: with a board at "host:8080/b", the
// path "/e/7" gives "host:8080/e/7". An address that does not start with a slash is returned as it
// is.
std::string absolute(const std::string &board, const std::string &url) {
  if (url.starts_with("/")) {
    // The board's origin: scheme, host and port, without its path.
    const std::size_t scheme = board.find("://");
    // The search starts after "://", or the scheme's own slashes would be taken for the path. For
    // a board without a path, find gives npos and substr keeps the whole text.
    const std::size_t path =
        board.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return board.substr(0, path) + url;
  }
  return url;
}

} // namespace

std::string chooseBoard(const std::string &given, const std::string &folder) {
  if (!given.empty())
    return given;
  const char *fromEnvironment = std::getenv("HULL_BREAKER_BOARD");
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
    return fromEnvironment;
  // An empty folder is tested first, because boardFile would turn it into a path in the root
  // directory.
  return folder.empty() ? std::string() : readBoardFile(folder).board;
}

bool boardIdentity(const std::string &folder, const std::string &name,
                   BoardIdentity &identity, std::string &error) {
  if (folder.empty()) {
    error = "there is no data folder to keep the board's key in (neither "
            "XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  BoardFile file = readBoardFile(folder);
  // Giving the name already kept is not a change, so it causes no write.
  const bool renamed = !name.empty() && name != file.name;
  if (renamed)
    file.name = name;
  if (file.name.empty()) {
    error = "the board needs your name the first time: give --name NAME";
    return false;
  }
  // Comes after the name test, so a call refused for want of a name makes no key and leaves the
  // file as it was.
  const bool keyMade = file.key.empty();
  if (keyMade) {
    const auto key = newKey();
    if (!key) {
      error = "no random key can be made for the board";
      return false;
    }
    file.key = *key;
  }
  // Written only when something changed, so a known player can submit even where the file cannot
  // be written. The board line read earlier is part of `file` and is kept by the rewrite.
  if ((renamed || keyMade) && !writeBoardFile(folder, file, error))
    return false;
  identity = {file.name, file.key};
  return true;
}

// Each early return leaves `accepted` false and `games` empty, with the reason in `line`.
SubmitAnswer submitToBoard(const std::string &board,
                           const BoardIdentity &identity,
                           const std::string &replayText) {
  SubmitAnswer result;
  const nlohmann::json body = {
      {"name", identity.name}, {"key", identity.key}, {"replay", replayText}};
  const HttpAnswer answer =
      request(boardAddress(board, "/api/v1/entries"), body.dump());
  if (answer.status == 0) {
    result.line = "no board answers at " + board + ": " + answer.error;
    return result;
  }
  // Tested before the general refusal below, so that the player learns how long to wait.
  if (answer.status == 429) {
    result.line = "the board takes no more from here for now: try again in " +
                  (answer.retryAfter.empty() ? std::string("a while")
                                             : answer.retryAfter + " s");
    return result;
  }
  if (answer.status != 201) {
    result.line = "the board did not rank it: " + reasonOf(answer);
    return result;
  }
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (!json.is_object() || !json.contains("entries") ||
      !json["entries"].is_array() || json["entries"].empty()) {
    result.line = "the board's answer is not one this program reads";
    return result;
  }
  std::string line;
  // One game with score 1200, rank 3 and rank 1 of the day adds "1200 is 3rd on the board and 1st
  // of the day" and its address in brackets; further games follow after "; ". The rank of the day
  // goes into the line only, not into `games`.
  for (const auto &entry : json["entries"]) {
    const auto rank = entry.value("rank", std::int64_t{0});
    const auto url = absolute(board, entry.value("url", std::string()));
    if (!line.empty())
      line += "; ";
    line += std::to_string(entry.value("score", 0)) + " is " + ordinal(rank) +
            " on the board";
    // A game of the board's code of the day ranks on that day's board too.
    if (entry.contains("daily") && entry["daily"].is_object())
      line += " and " + ordinal(entry["daily"].value("rank", std::int64_t{0})) +
              " of the day";
    line += " (" + url + ")";
    result.games.push_back({entry.value("game", 1), rank, url});
    result.accepted = true;
  }
  result.line = "Ranked: " + line;
  return result;
}

std::optional<std::uint32_t> boardDayCode(const std::string &board,
                                          std::string &error) {
  // The empty second argument makes this a GET.
  const HttpAnswer answer = request(boardAddress(board, "/api/v1/day"), "");
  if (answer.status == 0) {
    error = "no board answers at " + board + ": " + answer.error;
    return std::nullopt;
  }
  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  // A wrong status, a wrong shape and a code that parseChallengeCode refuses all fall through to
  // the one error below.
  if (answer.status == 200 && json.is_object() && json.contains("code") &&
      json["code"].is_string())
    if (const auto code = parseChallengeCode(json["code"].get<std::string>()))
      return code;
  // With status 200 reasonOf could say no more than "HTTP 200" for an answer without an "error"
  // text, so that case has words of its own.
  error = "the board at " + board + " gave no code for today (" +
          (answer.status == 200 ? std::string("its answer is not one")
                                : reasonOf(answer)) +
          ")";
  return std::nullopt;
}

} // namespace hb
