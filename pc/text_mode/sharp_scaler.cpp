#include "pc/text_mode/sharp_scaler.hpp"

#include "pc/text_mode/text_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace hb::pc {

namespace {

// a and b blended, b weighing w of 256, in each 8-bit channel; a itself
// when w is 0 or b is a.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  if (w == 0 || a == b)
    return a;
  const std::uint32_t v = 256 - w;
  const std::uint32_t oddChannels =
      (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  const std::uint32_t evenChannels =
      (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) &
      0xFF00FF00u;
  return oddChannels | evenChannels;
}

// Two lines blended into `out`: the arithmetic of blend, a byte (a
// channel) at a time, which the compiler does many at once. The sums fit
// 16 bits, so each channel is exactly blend's.
void blendLines(const std::uint32_t *a, const std::uint32_t *b,
                std::uint32_t *out, std::size_t width, std::uint32_t w) {
  const auto v = static_cast<std::uint16_t>(256 - w);
  const auto w16 = static_cast<std::uint16_t>(w);
  const auto *__restrict pa = reinterpret_cast<const std::uint8_t *>(a);
  const auto *__restrict pb = reinterpret_cast<const std::uint8_t *>(b);
  auto *__restrict po = reinterpret_cast<std::uint8_t *>(out);
  const std::size_t bytes = width * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < bytes; ++i)
    po[i] =
        static_cast<std::uint8_t>((static_cast<std::uint16_t>(pa[i] * v) +
                                   static_cast<std::uint16_t>(pb[i] * w16)) >>
                                  8);
}

// Each of the picture's pixels [from, to) of `source` written `Times` times
// over from out[from * Times] on: a count the compiler knows, so that it
// stores whole groups at once.
template <int Times>
void repeatPixels(const std::uint32_t *source, int from, int to,
                  std::uint32_t *out) {
  int x = from;
#ifdef __SSE2__
  // Four pixels in, each spread over a whole store.
  if constexpr (Times == 4) {
    for (; x + 4 <= to; x += 4) {
      const __m128i four =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
      auto *at = reinterpret_cast<__m128i *>(out + std::ptrdiff_t{x} * 4);
      _mm_storeu_si128(at, _mm_shuffle_epi32(four, 0x00));
      _mm_storeu_si128(at + 1, _mm_shuffle_epi32(four, 0x55));
      _mm_storeu_si128(at + 2, _mm_shuffle_epi32(four, 0xAA));
      _mm_storeu_si128(at + 3, _mm_shuffle_epi32(four, 0xFF));
    }
  } else if constexpr (Times == 2) {
    for (; x + 4 <= to; x += 4) {
      const __m128i four =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
      auto *at = reinterpret_cast<__m128i *>(out + std::ptrdiff_t{x} * 2);
      _mm_storeu_si128(at, _mm_unpacklo_epi32(four, four));
      _mm_storeu_si128(at + 1, _mm_unpackhi_epi32(four, four));
    }
  }
#endif
  for (; x < to; ++x) {
    const std::uint32_t pixel = source[x];
    std::uint32_t *at = out + static_cast<std::ptrdiff_t>(x) * Times;
    for (int k = 0; k < Times; ++k)
      at[k] = pixel;
  }
}

} // namespace

// The centre of each target pixel, in the pixels of the picture enlarged by
// `multiple`, as a linear stretch places it; the enlarged pixel is the
// picture's pixel it repeats.
std::vector<SharpScaler::Tap> SharpScaler::taps(int from, int to, int multiple,
                                                Stretch stretch) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(to, 0)));
  const int enlarged = from * multiple;
  for (int x = 0; x < to; ++x) {
    if (stretch == Stretch::nearest) {
      // The pixel whose span holds the target pixel's leading edge.
      const int nearest = static_cast<int>(std::int64_t{x} * from / to);
      taps[static_cast<std::size_t>(x)] = {nearest, nearest, 0};
      continue;
    }
    const double u = (x + 0.5) * enlarged / to - 0.5;
    const double u0 = std::floor(u);
    const int a = std::clamp(static_cast<int>(u0), 0, enlarged - 1);
    const int b = std::clamp(static_cast<int>(u0) + 1, 0, enlarged - 1);
    Tap &tap = taps[static_cast<std::size_t>(x)];
    tap.first = a / multiple;
    tap.second = b / multiple;
    tap.weight = tap.first == tap.second
                     ? 0
                     : static_cast<std::uint32_t>((u - u0) * 256 + 0.5);
    if (tap.weight >= 256) {
      tap.first = tap.second;
      tap.weight = 0;
    }
  }
  return taps;
}

std::vector<SharpScaler::Run>
SharpScaler::runsOf(const std::vector<Tap> &taps) {
  std::vector<Run> runs;
  for (int x = 0; x < static_cast<int>(taps.size()); ++x) {
    const Tap &t = taps[static_cast<std::size_t>(x)];
    if (!runs.empty()) {
      Run &last = runs.back();
      const bool same = last.tap.first == t.first &&
                        last.tap.weight == t.weight &&
                        (t.weight == 0 || last.tap.second == t.second);
      if (same) {
        last.end = x + 1;
        continue;
      }
    }
    runs.push_back({x, x + 1, t});
  }
  return runs;
}

SharpScaler::SharpScaler(const ScreenLayout &layout, Stretch stretch)
    : layout_(layout), columns_(taps(kScreenWidth, layout.screen.width,
                                     layout.prescaleX, stretch)),
      rows_(
          taps(kScreenHeight, layout.screen.height, layout.prescaleY, stretch)),
      // The picture's own width: its rows are taken as they are.
      sameWidth_(layout.screen.width == kScreenWidth) {
  for (std::vector<std::uint32_t> &line : lines_)
    line.resize(columns_.size());
  columnRuns_ = runsOf(columns_);
  const int multiple = layout.prescaleX;
  if (multiple >= 2 && multiple <= 4 &&
      layout.screen.width == kScreenWidth * multiple &&
      columnRuns_.size() == static_cast<std::size_t>(kScreenWidth))
    repeat_ = multiple;
  shortRuns_ = columnRuns_.size() * 2 > columns_.size();
  runOfColumn_.resize(columns_.size());
  for (std::size_t r = 0; r < columnRuns_.size(); ++r)
    for (int x = columnRuns_[r].begin; x < columnRuns_[r].end; ++x)
      runOfColumn_[static_cast<std::size_t>(x)] = static_cast<int>(r);
}

// The taps rise with the pixel, so the pixels that touch a range are one
// run: found by halving, as a draw asks for many.
SharpScaler::Span SharpScaler::spanFor(const std::vector<Tap> &taps, int first,
                                       int last) noexcept {
  // The first pixel whose taps reach `first`, and the first past those
  // that start at or before `last`.
  const auto reaches = [first](const Tap &t) {
    return std::max(t.first, t.weight != 0 ? t.second : t.first) >= first;
  };
  const auto startsBy = [last](const Tap &t) { return t.first <= last; };
  const auto begin = std::partition_point(
      taps.begin(), taps.end(), [&](const Tap &t) { return !reaches(t); });
  const auto end = std::partition_point(begin, taps.end(), startsBy);
  const Span span{static_cast<int>(begin - taps.begin()),
                  static_cast<int>(end - taps.begin())};
  if (span.end <= span.begin)
    return {};
  return span;
}

SharpScaler::Span SharpScaler::rowsFor(int first, int last) const noexcept {
  return spanFor(rows_, first, last);
}

SharpScaler::Span SharpScaler::columnsFor(int first, int last) const noexcept {
  return spanFor(columns_, first, last);
}

void SharpScaler::blendRow(std::span<const std::uint32_t> picture, int row,
                           std::uint32_t *out, Span columns) const noexcept {
  const std::uint32_t *source =
      picture.data() + static_cast<std::size_t>(row) * kScreenWidth;
  if (repeat_ != 0 && columns.begin % repeat_ == 0 &&
      columns.end % repeat_ == 0) {
    const int from = columns.begin / repeat_, to = columns.end / repeat_;
    if (repeat_ == 2)
      repeatPixels<2>(source, from, to, out);
    else if (repeat_ == 3)
      repeatPixels<3>(source, from, to, out);
    else
      repeatPixels<4>(source, from, to, out);
    return;
  }
  // Runs of a pixel or two (a stretch by less than 3): each column's own
  // taps, with no run to keep track of.
  if (shortRuns_) {
    for (int x = columns.begin; x < columns.end; ++x) {
      const Tap &t = columns_[static_cast<std::size_t>(x)];
      out[x] = blend(source[t.first], source[t.second], t.weight);
    }
    return;
  }
  for (auto r = static_cast<std::size_t>(
           runOfColumn_[static_cast<std::size_t>(columns.begin)]);
       r < columnRuns_.size() && columnRuns_[r].begin < columns.end; ++r) {
    const Run &run = columnRuns_[r];
    const std::uint32_t pixel =
        blend(source[run.tap.first], source[run.tap.second], run.tap.weight);
    std::fill(out + std::max(run.begin, columns.begin),
              out + std::min(run.end, columns.end), pixel);
  }
}

void SharpScaler::draw(std::span<const std::uint32_t> picture,
                       std::uint32_t *output, int pitch, Span rows) noexcept {
  draw(picture, output, pitch, rows, {0, static_cast<int>(columns_.size())});
}

void SharpScaler::draw(std::span<const std::uint32_t> picture,
                       std::uint32_t *output, int pitch, Span rows,
                       Span columns) noexcept {
  columns.begin = std::max(columns.begin, 0);
  columns.end = std::min(columns.end, static_cast<int>(columns_.size()));
  if (columns.end <= columns.begin)
    return;
  // Kept lines may be of an older picture, or of other columns.
  lineRows_ = {-1, -1};
  // The slot holding picture row `row` blended across, filled if need be
  // in the slot other than `keep`.
  const auto line = [&](int row, int keep) -> int {
    for (int slot = 0; slot < 2; ++slot)
      if (lineRows_[slot] == row)
        return slot;
    const int slot = keep == 0 ? 1 : 0;
    lineRows_[slot] = row;
    if (sameWidth_)
      linePixels_[slot] =
          picture.data() + static_cast<std::size_t>(row) * kScreenWidth;
    else {
      blendRow(picture, row, lines_[slot].data(), columns);
      linePixels_[slot] = lines_[slot].data();
    }
    return slot;
  };
  const auto from = static_cast<std::size_t>(columns.begin);
  const auto width = static_cast<std::size_t>(columns.end - columns.begin);
  // The picture's columns these are made from.
  const auto pictureFrom = static_cast<std::size_t>(columns_[from].first);
  const auto pictureWidth =
      static_cast<std::size_t>(std::max(columns_[from + width - 1].first,
                                        columns_[from + width - 1].second) -
                               columns_[from].first + 1);
  for (int y = std::max(rows.begin, 0);
       y < std::min(rows.end, static_cast<int>(rows_.size())); ++y) {
    const Tap &t = rows_[static_cast<std::size_t>(y)];
    std::uint32_t *out = output +
                         static_cast<std::size_t>(layout_.screen.y + y) *
                             static_cast<std::size_t>(pitch) +
                         layout_.screen.x + from;
    const std::uint32_t *a = linePixels_[line(t.first, -1)] + from;
    if (t.weight == 0) {
      std::memcpy(out, a, width * sizeof(std::uint32_t));
      continue;
    }
    // Two rows of the picture alike where they are drawn blend to either.
    const std::uint32_t *rowA =
        picture.data() + static_cast<std::size_t>(t.first) * kScreenWidth;
    const std::uint32_t *rowB =
        picture.data() + static_cast<std::size_t>(t.second) * kScreenWidth;
    if (std::memcmp(rowA + pictureFrom, rowB + pictureFrom,
                    pictureWidth * sizeof(std::uint32_t)) == 0) {
      std::memcpy(out, a, width * sizeof(std::uint32_t));
      continue;
    }
    const int slotA = lineRows_[0] == t.first ? 0 : 1;
    const std::uint32_t *b = linePixels_[line(t.second, slotA)] + from;
    blendLines(a, b, out, width, t.weight);
  }
}

} // namespace hb::pc
