// Bytes in the URL-safe base64 a replay link holds, without padding: what a
// crafted link carries, written apart from the program's own encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hb::testing {

inline std::string base64Url(std::string_view bytes) {
  static const char *table =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char ch : bytes) {
    group = group << 8 | static_cast<std::uint8_t>(ch);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text += table[group >> bits & 63];
    }
  }
  if (bits > 0)
    text += table[group << (6 - bits) & 63];
  return text;
}

} // namespace hb::testing
