/*
 * Turns a replay into a link fragment and a link back into replay text. On the way out the link
 * text is raw-deflated, written as base64url and put after kReplayFragment; on the way in
 * replayTextOfLink undoes these steps in reverse order and then makes the input points absolute.
 * The helpers report bad data with an empty optional, which replayTextOfLink turns into a one-line
 * error. The size limit is checked twice, after inflating and after expanding, because both steps
 * can make the text grow.
 */
#include "replay/replay_link.hpp"

#include "replay/replay_link_text.hpp"

#include <array>
#include <zlib.h>

namespace hb {

namespace {

constexpr char kBase64Url[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Without padding: the length tells where the last group ends.
std::string toBase64Url(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6)
      text += kBase64Url[group >> shift & 63];
  }
  // One or two bytes left over give two or three characters, one more than the bytes. The single
  // byte 'M' (77) becomes the group 0x4D0000, whose top two sixes of bits are 19 and 16, so "TQ".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2)
      group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    for (std::size_t k = 0; k <= rest; ++k)
      text += kBase64Url[group >> (18 - 6 * k) & 63];
  }
  return text;
}

// Also takes '=' padding at the end, which some tools add.
std::optional<std::string> fromBase64Url(std::string_view text) {
  while (!text.empty() && text.back() == '=')
    text.remove_suffix(1);
  // A single character in the last group carries six bits, too few for a byte, so no encoder makes
  // such a length.
  if (text.size() % 4 == 1)
    return std::nullopt;
  // The reverse table is built from kBase64Url itself, so both directions keep one alphabet; -1
  // marks a character outside it.
  std::array<int, 256> value{};
  value.fill(-1);
  for (int k = 0; k < 64; ++k)
    value[static_cast<unsigned char>(kBase64Url[k])] = k;
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char ch : text) {
    const int v = value[static_cast<unsigned char>(ch)];
    if (v < 0)
      return std::nullopt;
    // The mask only drops bits already written out. "TQ" gives 19 * 64 + 16 = 1232 with 12 bits
    // held; shifting off the lower 4 leaves 77, 'M' again.
    group = (group << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(group >> bits & 0xff);
    }
  }
  return bytes;
}

std::string rawDeflate(std::string_view text) {
  z_stream z{};
  // Raw deflate (no zlib header or checksum), as the browser's
  // CompressionStream('deflate-raw') makes and reads it.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  // With deflateBound's room, one deflate call with Z_FINISH can take the whole text, so no loop
  // is needed.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  // Even an empty text deflates to a few bytes, so an empty result means failure.
  out.resize(status == Z_STREAM_END ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// The inflated text, up to one piece past maxBytes; nullopt when
// the data is not one whole raw deflate stream.
std::optional<std::string> rawInflate(std::string_view data,
                                      std::size_t maxBytes) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK)
    return std::nullopt;
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string text;
  std::array<char, 1 << 16> piece;
  int status = Z_OK;
  // The limit is tested between pieces, so the text passes maxBytes by at most 65536 bytes,
  // however far the data would inflate.
  while (status == Z_OK && text.size() <= maxBytes) {
    z.next_out = reinterpret_cast<Bytef *>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    status = inflate(&z, Z_NO_FLUSH);
    text.append(piece.data(), piece.size() - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0)
      break; // the data ends before its stream does
  }
  // Bytes left after the stream's end also make the data not whole.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  // This comes before the test for wholeness: a loop stopped by the limit may not have reached the
  // stream's end, and would be reported as broken data.
  if (text.size() > maxBytes)
    return text; // over the limit: the caller refuses it
  if (!whole)
    return std::nullopt;
  return text;
}

} // namespace

std::string replayLink(const Replay &replay) {
  return replayLinkOfText(replayLinkText(replay));
}

std::string replayLinkOfText(std::string_view linkText) {
  return std::string(kReplayFragment) + toBase64Url(rawDeflate(linkText));
}

bool isReplayLink(std::string_view argument) {
  return argument.starts_with(kReplayFragment) ||
         argument.starts_with("https://") || argument.starts_with("http://") ||
         argument.starts_with("file://");
}

LinkDecode replayTextOfLink(std::string_view link, std::size_t maxBytes) {
  LinkDecode result;
  // Searching rather than matching the start takes a full address and a bare fragment alike.
  const std::size_t at = link.find(kReplayFragment);
  if (at == std::string_view::npos) {
    result.error = "the address holds no replay (no '#replay=' in it)";
    return result;
  }
  std::string_view data = link.substr(at + kReplayFragment.size());
  // Anything after the replay in the fragment ('&...') is not ours.
  data = data.substr(0, data.find('&'));
  const auto bytes = fromBase64Url(data);
  if (!bytes || bytes->empty()) {
    result.error = "the replay link is damaged: it is not base64url";
    return result;
  }
  auto text = rawInflate(*bytes, maxBytes);
  if (!text) {
    result.error = "the replay link is damaged: its compressed data is cut "
                   "short or broken";
    return result;
  }
  if (text->size() > maxBytes) {
    result.error = "the replay link holds more than " +
                   std::to_string(maxBytes) + " bytes, " +
                   (maxBytes == kReplayMaxBytes ? "more than any replay"
                                                : "more than is taken here");
    return result;
  }
  // Expanding can lengthen a text that was within the limit: "+5" after point 1000 becomes "1005".
  result.text = expandLinkText(*text);
  if (result.text->size() > maxBytes) {
    result.text.reset();
    result.error = "the replay link holds more than " +
                   std::to_string(maxBytes) + " bytes of replay text";
  }
  return result;
}

} // namespace hb
