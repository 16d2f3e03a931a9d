// A replay of an exact size, for the limits on a replay's size: keys at
// input point 0 and an end, the lines chosen so that the text is `bytes`
// long once each entry's line is `perEntry` bytes longer than in a file (1
// for a link's text, whose points are "+0").
#pragma once

#include <cstddef>
#include <string>

namespace hb::testing {

inline std::string sizedReplay(std::size_t bytes, std::size_t perEntry = 0) {
  const std::string header = "hull-breaker replay 2\nprogram 1.2.0\n"
                             "pace 50000000ns\nseed 10:00:06.00\n";
  // A byte apart: some number of the longer makes up any remainder.
  const std::string shortLine = "0 key 1:2\n", longLine = "0 key 10:2\n";
  const std::string end = "0 end normal\n";
  const std::size_t a = shortLine.size() + perEntry;
  const std::size_t b = longLine.size() + perEntry;
  const std::size_t rest = bytes - header.size() - end.size() - perEntry;
  std::size_t longOnes = 0;
  while (longOnes < a && (rest - longOnes * b) % a != 0)
    ++longOnes;
  std::string text = header;
  text.reserve(bytes);
  for (std::size_t n = 0; n < longOnes; ++n)
    text += longLine;
  for (std::size_t n = (rest - longOnes * b) / a; n > 0; --n)
    text += shortLine;
  return text + end;
}

} // namespace hb::testing
