/*
 * Turns bytes into base64url text, taking three bytes at a time as one 24-bit group and writing it
 * as four 6-bit indices into the alphabet, highest bits first.
 */
#include "base/base64url.h"

namespace base {

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Four thirds of the size, rounded up: 1 byte reserves 2 characters, 2 bytes 3, and 3 bytes 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += Alphabet[(group >> 18) & 0x3F];
    out += Alphabet[(group >> 12) & 0x3F];
    out += Alphabet[(group >> 6) & 0x3F];
    out += Alphabet[group & 0x3F];
  }
  // The final one or two bytes give two or three characters; no "=" padding.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out += Alphabet[(group >> 18) & 0x3F];
    out += Alphabet[(group >> 12) & 0x3F];
    if (rest == 2) out += Alphabet[(group >> 6) & 0x3F];
  }
  return out;
}

}  // namespace base
