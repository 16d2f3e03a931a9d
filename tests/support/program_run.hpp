// The real program run once without a terminal, its input empty: what it
// printed on its standard output and on its standard error, and how it
// exited; and the one-line refusal most bad command lines get.
#pragma once

#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace hb::testing {

struct Outcome {
  std::string out, err;
  int status;
};

// `before`: a command the program runs under (a time limit, say).
inline Outcome runProgram(const std::string &arguments,
                          const std::string &before = "") {
  TempDir d("run");
  const int raw =
      std::system((before + quote(HB_BINARY) + " " + arguments + " >" + d.path +
                   "/out 2>" + d.path + "/err </dev/null")
                      .c_str());
  return {readFile(d.path + "/out"), readFile(d.path + "/err"),
          WEXITSTATUS(raw)};
}

// Status 2, nothing on standard output, and one line on standard error
// that says `text`.
inline void expectOneErrorLine(const Outcome &o, const std::string &text) {
  EXPECT_EQ(o.status, 2) << o.err;
  EXPECT_TRUE(o.out.empty()) << o.out;
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_NE(o.err.find(text), std::string::npos) << o.err;
}

} // namespace hb::testing
