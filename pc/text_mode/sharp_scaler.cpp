#include "pc/text_mode/sharp_scaler.hpp"

#include "pc/text_mode/text_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Two lines blended into `out`, two pixels at a time in 64-bit words (the
// same arithmetic as blend, on four channels at once).
void blendLines(const std::uint32_t *a, const std::uint32_t *b,
                std::uint32_t *out, std::size_t width, std::uint32_t w) {
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  const std::uint64_t v = 256 - w;
  std::size_t x = 0;
  for (; x + 2 <= width; x += 2) {
    std::uint64_t pa, pb;
    std::memcpy(&pa, a + x, sizeof pa);
    std::memcpy(&pb, b + x, sizeof pb);
    if (pa != pb) {
      const std::uint64_t odd =
          (((pa & kLanes) * v + (pb & kLanes) * w) >> 8) & kLanes;
      const std::uint64_t even =
          (((pa >> 8) & kLanes) * v + ((pb >> 8) & kLanes) * w) & ~kLanes;
      pa = odd | even;
    }
    std::memcpy(out + x, &pa, sizeof pa);
  }
  for (; x < width; ++x)
    out[x] = blend(a[x], b[x], w);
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

SharpScaler::SharpScaler(const ScreenLayout &layout, Stretch stretch)
    : layout_(layout), columns_(taps(kScreenWidth, layout.screen.width,
                                     layout.prescaleX, stretch)),
      rows_(
          taps(kScreenHeight, layout.screen.height, layout.prescaleY, stretch)),
      // The picture's own width: its rows are taken as they are.
      sameWidth_(layout.screen.width == kScreenWidth) {
  for (std::vector<std::uint32_t> &line : lines_)
    line.resize(columns_.size());
}

SharpScaler::Span SharpScaler::rowsFor(int first, int last) const noexcept {
  Span span{static_cast<int>(rows_.size()), 0};
  // The taps rise with the row, so the rows that touch the range are one
  // run.
  const auto touches = [&](const Tap &t) {
    return (t.first >= first && t.first <= last) ||
           (t.weight != 0 && t.second >= first && t.second <= last);
  };
  for (int y = 0; y < static_cast<int>(rows_.size()); ++y)
    if (touches(rows_[static_cast<std::size_t>(y)])) {
      span.begin = std::min(span.begin, y);
      span.end = y + 1;
    }
  if (span.end <= span.begin)
    return {};
  return span;
}

void SharpScaler::blendRow(std::span<const std::uint32_t> picture, int row,
                           std::uint32_t *out) const noexcept {
  const std::uint32_t *source =
      picture.data() + static_cast<std::size_t>(row) * kScreenWidth;
  for (std::size_t x = 0; x < columns_.size(); ++x) {
    const Tap &t = columns_[x];
    out[x] = blend(source[t.first], source[t.second], t.weight);
  }
}

void SharpScaler::draw(std::span<const std::uint32_t> picture,
                       std::uint32_t *output, int pitch, Span rows) noexcept {
  // Kept lines may be of an older picture.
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
      blendRow(picture, row, lines_[slot].data());
      linePixels_[slot] = lines_[slot].data();
    }
    return slot;
  };
  const std::size_t width = columns_.size();
  for (int y = std::max(rows.begin, 0);
       y < std::min(rows.end, static_cast<int>(rows_.size())); ++y) {
    const Tap &t = rows_[static_cast<std::size_t>(y)];
    std::uint32_t *out = output +
                         static_cast<std::size_t>(layout_.screen.y + y) *
                             static_cast<std::size_t>(pitch) +
                         layout_.screen.x;
    const std::uint32_t *a = linePixels_[line(t.first, -1)];
    if (t.weight == 0) {
      std::memcpy(out, a, width * sizeof(std::uint32_t));
      continue;
    }
    const int slotA = lineRows_[0] == t.first ? 0 : 1;
    const std::uint32_t *b = linePixels_[line(t.second, slotA)];
    blendLines(a, b, out, width, t.weight);
  }
}

} // namespace hb::pc
