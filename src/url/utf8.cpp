/*
 * Checks and repairs UTF-8. One decoder step measures the sequence at an index; the validity check
 * stops at its first failure, while the lossy decoder writes a replacement character and goes on
 * behind the bad bytes. The ASCII test works alone, on the high bits.
 */
#include "url/utf8.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace url {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One step of the Encoding Standard's UTF-8 decoder: the length of the
// well-formed sequence at `i`, or 0 with `bad` set to the length of the
// maximal ill-formed subpart that becomes one U+FFFD.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  std::size_t needed;
  // These bounds apply to the second byte only. They are narrowed after E0 and F0 against overlong
  // forms, after ED against surrogates and after F4 against values above U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) {
      // A cut-off sequence counts as one error: E2 82 at the end gives bad = 2.
      bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lower || b > upper) {
      // The offending byte is not counted, so it is read again as a lead: in E2 41 only E2 is
      // replaced and the "A" survives.
      bad = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool is_ascii(std::string_view bytes) {
  std::size_t i = 0;
  // Tests eight bytes at a time; memcpy allows any alignment, and the mask is the same in either
  // byte order.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  // Only a first estimate: one bad byte grows to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out.append(kReplacement);
      // bad is at least 1 on failure, so the loop always advances.
      i += bad;
    } else {
      out.append(bytes.data() + i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace url
