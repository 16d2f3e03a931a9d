// Reading the PC font from a PSF1 console font: through its Unicode table,
// whatever the order of its glyphs, gzip-compressed or not; and the faults
// of a font that cannot give the code page its glyphs.
#include "pc/cp437.hpp"
#include "pc/text_mode/psf_font.hpp"
#include "tests/support/shell_helpers.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace hb::pc;

// A glyph that tells which it is: its index in the font in the first two
// rows, a pattern of it in the rest.
hb::pc::Glyph numberedGlyph(std::size_t index) {
  hb::pc::Glyph glyph{};
  glyph[0] = static_cast<std::uint8_t>(index & 0xFF);
  glyph[1] = static_cast<std::uint8_t>(index >> 8);
  for (std::size_t row = 2; row < glyph.size(); ++row)
    glyph[row] = static_cast<std::uint8_t>(index * 7 + row);
  return glyph;
}

// A PSF1 font of numbered glyphs; entries[g] is the Unicode table's entry
// of glyph g, without its FFFF end (none: no table).
struct FontFile {
  unsigned mode = 0x02;
  unsigned height = 16;
  std::size_t glyphs = 256;
  std::vector<std::vector<std::uint16_t>> entries;

  std::string bytes() const {
    std::string out{'\x36', '\x04', static_cast<char>(mode),
                    static_cast<char>(height)};
    for (std::size_t g = 0; g < glyphs; ++g) {
      const hb::pc::Glyph glyph = numberedGlyph(g);
      for (unsigned row = 0; row < height; ++row)
        out += static_cast<char>(row < glyph.size() ? glyph[row] : 0);
    }
    const auto put = [&out](std::uint16_t value) {
      out += static_cast<char>(value & 0xFF);
      out += static_cast<char>(value >> 8);
    };
    for (const auto &entry : entries) {
      for (const std::uint16_t value : entry)
        put(value);
      put(0xFFFF);
    }
    return out;
  }
};

std::uint16_t unicodeOf(int code) {
  return static_cast<std::uint16_t>(
      hb::cp437::toUnicode(static_cast<std::uint8_t>(code)));
}

// Glyph g shows the character of code 255 - g: nothing is where its code is.
FontFile reversedFont() {
  FontFile font;
  for (int g = 0; g < 256; ++g)
    font.entries.push_back({unicodeOf(255 - g)});
  return font;
}

TEST(PsfFont, EachCodeGetsTheGlyphTheUnicodeTableGivesItsCharacter) {
  const auto glyphs = hb::pc::codePageGlyphs(reversedFont().bytes());
  for (int code = 1; code < 256; ++code)
    ASSERT_EQ(glyphs[code], numberedGlyph(255 - code)) << "code " << code;
  // Code 0 shows as a blank, the character of code 32.
  EXPECT_EQ(glyphs[0], glyphs[32]);
}

// A 512-glyph font, characters shared by two glyphs and sequences: the first
// glyph to claim a character is its glyph, and a character that only comes
// in a sequence is not claimed by it.
TEST(PsfFont, FirstGlyphWinsAndSequencesAreNotSingleCharacters) {
  FontFile font = reversedFont();
  font.mode = 0x01 | 0x04;
  font.glyphs = 512;
  font.entries.resize(512);
  const std::uint16_t a = unicodeOf('A'), b = unicodeOf('B');
  // 'A' again after its own glyph; 'B' in a sequence before its own.
  font.entries[300] = {a};
  font.entries[10] = {unicodeOf(255 - 10), 0xFFFE, b, 0x0301};
  const auto glyphs = hb::pc::codePageGlyphs(font.bytes());
  EXPECT_EQ(glyphs['A'], numberedGlyph(255 - 'A'));
  EXPECT_EQ(glyphs['B'], numberedGlyph(255 - 'B'));
  EXPECT_EQ(glyphs[255 - 10], numberedGlyph(10))
      << "glyph 10's own character, before its sequences";
}

struct Fault {
  const char *what;
  FontFile (*font)();
  std::string (*bytes)(const FontFile &);
  const char *message;
};

std::string whole(const FontFile &font) { return font.bytes(); }
std::string cut(const FontFile &font) {
  std::string bytes = font.bytes();
  return bytes.substr(0, bytes.size() - 3);
}
// Cut after the last glyph's characters, before the end of its entry, and
// in the middle of that end.
std::string cutBeforeTheEnd(const FontFile &font) {
  std::string bytes = font.bytes();
  return bytes.substr(0, bytes.size() - 2);
}
std::string cutInTheEnd(const FontFile &font) {
  std::string bytes = font.bytes();
  return bytes.substr(0, bytes.size() - 1);
}
std::string withinGlyphs(const FontFile &font) {
  return font.bytes().substr(0, 4 + 100 * 16);
}

const Fault kFaults[] = {
    {"not a PSF1 font",
     [] {
       FontFile font = reversedFont();
       font.mode = 0;
       return font;
     },
     [](const FontFile &font) {
       std::string bytes = font.bytes();
       bytes[1] = '\x05';
       return bytes;
     },
     "not a PSF1 font"},
    {"8 x 14 glyphs",
     [] {
       FontFile font = reversedFont();
       font.height = 14;
       return font;
     },
     whole, "its glyphs are 8 x 14, not 8 x 16"},
    {"no Unicode table",
     [] {
       FontFile font;
       font.mode = 0;
       return font;
     },
     whole, "it has no Unicode table"},
    {"ends within its glyphs", reversedFont, withinGlyphs,
     "it ends within its 256 glyphs"},
    {"table cut short", reversedFont, cut,
     "its Unicode table ends before the entry of glyph 255"},
    {"table cut before an entry's end", reversedFont, cutBeforeTheEnd,
     "its Unicode table ends before the entry of glyph 255"},
    {"table cut in an entry's end", reversedFont, cutInTheEnd,
     "its Unicode table ends before the entry of glyph 255"},
    {"a character missing",
     [] {
       FontFile font = reversedFont();
       font.entries[255 - 0x0E] = {0x266C}; // not the code page's U+266B
       return font;
     },
     whole, "it has no glyph for U+266B"},
};

TEST(PsfFont, FontsThatCannotGiveTheCodePageItsGlyphsAreRefused) {
  for (const Fault &fault : kFaults) {
    const std::string bytes = fault.bytes(fault.font());
    try {
      hb::pc::codePageGlyphs(bytes);
      ADD_FAILURE() << fault.what << ": accepted";
    } catch (const hb::pc::FontError &error) {
      EXPECT_NE(std::string(error.what()).find(fault.message),
                std::string::npos)
          << fault.what << ": " << error.what();
    }
  }
}

// A gzip-compressed file is read uncompressed, a plain one as it is; a
// missing one is an error.
TEST(PsfFont, FilesAreReadCompressedOrNot) {
  const hb::testing::TempDir folder("psf");
  const std::string bytes = reversedFont().bytes();
  const std::string zipped = folder.path + "/font.psf.gz";
  gzFile out = gzopen(zipped.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
  const std::string plain = folder.path + "/font.psf";
  std::ofstream(plain, std::ios::binary) << bytes;

  EXPECT_EQ(hb::pc::readMaybeGzipped(zipped), bytes);
  EXPECT_EQ(hb::pc::readMaybeGzipped(plain), bytes);
  EXPECT_NE(std::filesystem::file_size(zipped), bytes.size());
  EXPECT_THROW(hb::pc::readMaybeGzipped(folder.path + "/none.psf.gz"),
               hb::pc::FontError);
}

} // namespace
