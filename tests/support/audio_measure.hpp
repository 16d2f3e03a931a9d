// Measuring rendered speaker sound the way an ear with a scope would: where
// the sound starts and ends, the tones between (told apart by their zero
// crossings), each tone's pitch, where it begins, its DC and its level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hb::testing {

struct MeasuredTone {
  double start = 0; // samples
  double frequencyHz = 0;
  double mean = 0; // over whole periods
  double rms = 0;
};

struct MeasuredSound {
  std::vector<MeasuredTone> tones;
  double start = 0;     // the half-level point of the first rise
  double end = 0;       // the half-level point of the last fall
  int longestQuiet = 0; // longest run of near-zero samples inside the sound
  std::string problem;  // empty when the sound could be measured
};

namespace detail {
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
inline double medianOf(const std::vector<double> &x, std::ptrdiff_t from,
                       std::ptrdiff_t to) {
  from = std::max<std::ptrdiff_t>(from, 0);
  to = std::min<std::ptrdiff_t>(to, static_cast<std::ptrdiff_t>(x.size()));
  return median(std::vector<double>(x.begin() + from, x.begin() + to));
}
// Where x crosses `level` between samples i-1 and i.
inline double crossing(const std::vector<double> &x, std::size_t i,
                       double level) {
  return static_cast<double>(i - 1) + (level - x[i - 1]) / (x[i] - x[i - 1]);
}
} // namespace detail

// `nominalHz`: the tones expected, in order; `level`: the expected plateau.
inline MeasuredSound measureTones(const std::vector<double> &x, int rate,
                                  const std::vector<double> &nominalHz,
                                  double level) {
  MeasuredSound m;
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  std::ptrdiff_t onset = 0;
  while (onset < n && std::abs(x[onset]) <= level / 8)
    ++onset;
  std::ptrdiff_t last = n - 1;
  while (last > onset && std::abs(x[last]) <= level / 2)
    --last;
  if (onset >= n || last - onset < 100 || last + 9 >= n) {
    m.problem = "no sound, or it runs to the end of the buffer";
    return m;
  }
  // The first rise, from zero to the first plateau.
  const double rise = detail::medianOf(x, onset + 8, onset + 40) / 2;
  std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(onset, 1));
  while (i < x.size() && (x[i] - rise) * (rise > 0 ? 1 : -1) < 0)
    ++i;
  m.start = detail::crossing(x, i, rise);
  // The last fall, from the last plateau to what follows.
  const double fall =
      (detail::medianOf(x, last - 40, last - 8) + x[last + 8]) / 2;
  std::size_t j = static_cast<std::size_t>(last - 8);
  while (j < static_cast<std::size_t>(last + 8) &&
         (x[j] - fall) * (x[j + 1] - fall) > 0)
    ++j;
  m.end = detail::crossing(x, j + 1, fall);

  // Zero crossings inside the sound.
  struct Crossing {
    double at;
    bool rising;
  };
  std::vector<Crossing> c;
  for (std::size_t k = static_cast<std::size_t>(std::ceil(m.start)) + 1;
       static_cast<double>(k) < m.end - 1; ++k) {
    if (x[k - 1] < 0 && x[k] >= 0)
      c.push_back({detail::crossing(x, k, 0), true});
    else if (x[k - 1] > 0 && x[k] <= 0)
      c.push_back({detail::crossing(x, k, 0), false});
  }
  const auto matches = [&](std::size_t a, std::size_t b, double half) {
    return a < c.size() && b < c.size() &&
           std::abs((c[b].at - c[a].at) - half) < 0.03 * half;
  };
  std::size_t pos = 0;
  for (const double hz : nominalHz) {
    const double half = rate / (2 * hz);
    std::size_t a = pos;
    while (a + 1 < c.size() &&
           !(matches(a, a + 1, half) && (a == 0 || matches(a - 1, a, half))))
      ++a;
    if (a + 1 >= c.size()) {
      m.problem = "a tone of " + std::to_string(hz) + " Hz is missing";
      return m;
    }
    if (a > pos && matches(a - 1, a, half))
      --a; // the tone's first crossing follows the boundary's odd interval
    std::size_t b = a;
    while (matches(b, b + 1, half))
      ++b;
    pos = b + 1;
    std::vector<double> rising;
    for (std::size_t k = a; k <= b; ++k)
      if (c[k].rising)
        rising.push_back(c[k].at);
    double halfPeriod = (c[b].at - c[a].at) / static_cast<double>(b - a);
    if (rising.size() >= 2)
      halfPeriod = (rising.back() - rising.front()) /
                   static_cast<double>(rising.size() - 1) / 2;
    MeasuredTone t;
    t.frequencyHz = rate / (2 * halfPeriod);
    std::size_t firstFalling = a;
    while (c[firstFalling].rising)
      ++firstFalling;
    // Every tone starts high, so its first falling edge is one half period
    // after its start.
    t.start = c[firstFalling].at - halfPeriod;
    if (rising.size() >= 2) {
      double sum = 0, squares = 0;
      const auto from = static_cast<std::size_t>(std::ceil(rising.front()));
      const auto to = static_cast<std::size_t>(std::ceil(rising.back()));
      for (std::size_t k = from; k < to; ++k) {
        sum += x[k];
        squares += x[k] * x[k];
      }
      t.mean = sum / static_cast<double>(to - from);
      t.rms = std::sqrt(squares / static_cast<double>(to - from));
    }
    m.tones.push_back(t);
  }
  int run = 0;
  for (auto k = static_cast<std::size_t>(m.start) + 2;
       static_cast<double>(k) < m.end - 2; ++k) {
    run = std::abs(x[k]) < level / 4 ? run + 1 : 0;
    m.longestQuiet = std::max(m.longestQuiet, run);
  }
  return m;
}

// The six tones of a hit: 37 Hz for 3 ticks, 70 for 4, 150 for 7, 267 for 5,
// 100 for 3 and 37 for 5.
struct HitTone {
  int frequency;
  int ticks;
};
inline constexpr HitTone kHitTones[] = {{37, 3},  {70, 4},  {150, 7},
                                        {267, 5}, {100, 3}, {37, 5}};

// A file of 16-bit samples in the machine's byte order (what SDL's disk
// audio driver writes), scaled to -1 .. 1.
inline std::vector<double> readSamples(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  std::vector<double> x(bytes.size() / 2);
  for (std::size_t k = 0; k < x.size(); ++k) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + 2 * k, 2);
    x[k] = v / 32767.0;
  }
  return x;
}

// The pitch the PC timer gives for a frequency.
inline double timerPitch(int frequency) {
  return 1193180.0 / static_cast<double>(1193180 / frequency);
}

} // namespace hb::testing
