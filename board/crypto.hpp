// The board's hashes, from OpenSSL's libcrypto: SHA-256 (the inputs that
// make a submission, a player's key) and HMAC-SHA256 (the day's code).
#pragma once

#include <string>
#include <string_view>

namespace hb::board {

// SHA-256 of the bytes, in lower-case hexadecimal.
std::string sha256Hex(std::string_view bytes);
// HMAC-SHA256 of the message under the key, as raw bytes.
std::string hmacSha256(std::string_view key, std::string_view message);
// Random bytes from the system's generator; throws when it has none.
std::string randomBytes(std::size_t count);
std::string hexOf(std::string_view bytes);

} // namespace hb::board
