// The real board program in a process of its own, on a port the system
// gives and a database in a folder of the test's, and a small HTTP client
// for it (libcurl).
#pragma once

#include "tests/support/shell_helpers.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hb::testing {

// Starts the board program, talks to it over HTTP and collects how it ended. BoardProcess forks
// and execs the binary, then waits for its first line of output and takes url from it, so get and
// post have an address once the constructor returns; both go through http, which fills an
// HttpReply. runBoard instead waits for a whole run through the shell, for arguments with which
// the program ends by itself.
struct HttpReply {
  long status = 0; // 0: no answer (the connection failed)
  std::string body;
  std::map<std::string, std::string> headers; // names in lower case
};

// One request; a new connection each time, as separate players make.
inline HttpReply http(const std::string &method, const std::string &url,
                      const std::string &body = {},
                      const std::vector<std::string> &headers = {}) {
  HttpReply reply;
  CURL *curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // The path exactly as given ("/../"): the server must make it safe.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (method == "POST") {
    // libcurl keeps this pointer and does not copy the bytes, so body has to live until the
    // request is done; the explicit size lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
  }
  // A header with nothing after the colon removes the one libcurl would add itself, so a larger
  // POST does not wait for a 100 Continue reply.
  curl_slist *list = curl_slist_append(nullptr, "Expect:");
  list = curl_slist_append(list, "Content-Type: application/json");
  for (const std::string &h : headers)
    list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  using Sink = size_t (*)(char *, size_t, size_t, void *);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                   static_cast<Sink>([](char *d, size_t s, size_t n, void *u) {
                     static_cast<std::string *>(u)->append(d, s * n);
                     return s * n;
                   }));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION,
      static_cast<Sink>([](char *d, size_t s, size_t n, void *u) {
        const std::string line(d, s * n);
        const auto colon = line.find(':');
        // A status line without a colon is skipped. "Content-Type: text/html" and its line end are
        // stored as content-type and text/html; a repeated name keeps the last value.
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string value = line.substr(colon + 1);
          while (!value.empty() && (value.front() == ' '))
            value.erase(0, 1);
          while (!value.empty() &&
                 (value.back() == '\r' || value.back() == '\n'))
            value.pop_back();
          (*static_cast<std::map<std::string, std::string> *>(u))[name] = value;
        }
        return s * n;
      }));
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  // When the transfer fails status stays 0, though body may already hold part of a reply.
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

// hull-breaker-board with the given arguments; its address read from the
// line it prints.
class BoardProcess {
public:
  struct Limits {
    std::optional<rlim_t> fileSize; // RLIMIT_FSIZE, SIGXFSZ ignored
  };

  BoardProcess(const std::vector<std::string> &args, const std::string &state,
               Limits limits = {}) {
    int out[2];
    if (pipe(out) != 0)
      throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      unsetenv("STATE_DIRECTORY");
      if (limits.fileSize) {
        // Both the ignored signal and the limit survive execv, so a write past the limit fails
        // with EFBIG in the board instead of killing it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{*limits.fileSize, *limits.fileSize};
        setrlimit(RLIMIT_FSIZE, &r);
      }
      std::vector<char *> argv{const_cast<char *>(HB_BOARD_BINARY)};
      for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(HB_BOARD_BINARY, argv.data());
      _exit(127);
    }
    // The parent's copy of the write end must go, or the read below would never see the end of the
    // pipe if the board exits without printing a line.
    close(out[1]);
    // The first line: "hull-breaker-board: listening on http://H:P/".
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(out[0]);
    const auto at = line.find("http://");
    if (at == std::string::npos)
      throw std::runtime_error("the board did not start: '" + line + "'");
    url = line.substr(at, line.size() - at - 1); // without the final '/'
  }
  ~BoardProcess() { stop(); }
  BoardProcess(const BoardProcess &) = delete;
  BoardProcess &operator=(const BoardProcess &) = delete;

  // SIGTERM, and its status.
  int stop() { return end(SIGTERM); }
  int killNow() { return end(SIGKILL); }

  HttpReply post(const std::string &body,
                 const std::vector<std::string> &headers = {}) const {
    return http("POST", url + "/api/v1/entries", body, headers);
  }
  HttpReply get(const std::string &path) const {
    return http("GET", url + path);
  }

  std::string url;

private:
  // Signals and reaps the child once. Clearing pid_ keeps a later call, such as the destructor's
  // after stop(), from signalling a number the system may have given to another process; that call
  // returns the stored status. The value is the raw one from waitpid, to be read with WIFEXITED or
  // WTERMSIG.
  int end(int signal) {
    if (pid_ <= 0)
      return status_;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = status;
    return status;
  }
  pid_t pid_ = -1;
  int status_ = 0;
};

// The program run to its end with the arguments: its status and output.
struct BoardRun {
  int status = -1;
  std::string out, err;
};
// args goes into the command unquoted so that it can hold several words; callers quote what needs
// it. status is the decoded exit code, unlike what stop() returns, and -1 if the shell did not
// exit normally.
inline BoardRun runBoard(const std::string &args, const std::string &state) {
  TempDir files("board-run");
  BoardRun r;
  const std::string command = "XDG_STATE_HOME=" + quote(state) + " " +
                              quote(HB_BOARD_BINARY) + " " + args + " >" +
                              quote(files.path + "/out") + " 2>" +
                              quote(files.path + "/err");
  const int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(files.path + "/out");
  r.err = readFile(files.path + "/err");
  return r;
}

} // namespace hb::testing
