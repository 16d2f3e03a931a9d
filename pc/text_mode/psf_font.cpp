#include "pc/text_mode/psf_font.hpp"

#include "pc/cp437.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

namespace hb::pc {

namespace {

// The PSF1 header: two magic bytes, the mode, the height of a glyph (its
// bytes: one a row, 8 pixels wide). Then the glyphs, then the Unicode table.
constexpr unsigned char kMagic0 = 0x36, kMagic1 = 0x04;
constexpr unsigned kMode512 = 0x01;    // 512 glyphs instead of 256
constexpr unsigned kModeHasTab = 0x02; // a Unicode table follows
constexpr unsigned kModeHasSeq = 0x04; // ... with character sequences
constexpr std::size_t kHeaderSize = 4;
// In the table, each glyph's characters as 16-bit little-endian values,
// ended by kEnd; after kSequence, sequences of characters (up to kEnd) that
// the glyph shows together.
constexpr std::uint16_t kEnd = 0xFFFF, kSequence = 0xFFFE;

std::string hexOf(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", static_cast<unsigned long>(ch));
  return text;
}

// Each character of the Unicode table, with the first glyph that claims it.
std::map<char32_t, std::size_t> unicodeTable(std::string_view table,
                                             std::size_t glyphs) {
  std::map<char32_t, std::size_t> firstGlyph;
  std::size_t at = 0;
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at + 2 > table.size())
        throw FontError("its Unicode table ends before the entry of glyph " +
                        std::to_string(glyph));
      const auto value = static_cast<std::uint16_t>(
          static_cast<unsigned char>(table[at]) |
          static_cast<unsigned char>(table[at + 1]) << 8);
      at += 2;
      if (value == kEnd)
        break;
      if (value == kSequence)
        inSequences = true;
      else if (!inSequences)
        firstGlyph.emplace(value, glyph);
    }
  }
  return firstGlyph;
}

} // namespace

std::string readMaybeGzipped(const std::string &path) {
  const std::unique_ptr<gzFile_s, decltype(&gzclose)> file(
      gzopen(path.c_str(), "rb"), &gzclose);
  if (!file)
    throw FontError("it cannot be read");
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const int got = gzread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      int code = 0;
      throw FontError(std::string("it cannot be read: ") +
                      gzerror(file.get(), &code));
    }
    if (got == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::array<Glyph, 256> codePageGlyphs(std::string_view psf) {
  if (psf.size() < kHeaderSize ||
      static_cast<unsigned char>(psf[0]) != kMagic0 ||
      static_cast<unsigned char>(psf[1]) != kMagic1)
    throw FontError("not a PSF1 font");
  const unsigned mode = static_cast<unsigned char>(psf[2]);
  const unsigned height = static_cast<unsigned char>(psf[3]);
  if (height != kGlyphHeight)
    throw FontError("its glyphs are 8 x " + std::to_string(height) +
                    ", not 8 x 16");
  const std::size_t glyphs = (mode & kMode512) ? 512 : 256;
  const std::size_t tableStart = kHeaderSize + glyphs * height;
  if (psf.size() < tableStart)
    throw FontError("it ends within its " + std::to_string(glyphs) + " glyphs");
  if ((mode & (kModeHasTab | kModeHasSeq)) == 0)
    throw FontError("it has no Unicode table, so which glyph shows which "
                    "character cannot be told");
  const auto table = unicodeTable(psf.substr(tableStart), glyphs);

  std::array<Glyph, 256> font{};
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = cp437::toUnicode(static_cast<std::uint8_t>(code));
    const auto found = table.find(ch);
    if (found == table.end())
      throw FontError("it has no glyph for " + hexOf(ch));
    const std::string_view bits =
        psf.substr(kHeaderSize + found->second * height, height);
    for (std::size_t row = 0; row < bits.size(); ++row)
      font[static_cast<std::size_t>(code)][row] =
          static_cast<std::uint8_t>(bits[row]);
  }
  return font;
}

} // namespace hb::pc
