// Percent-encode sets and UTF-8 percent-encoding (WHATWG URL Standard, 1.3).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url {

// A set of bytes to percent-encode. Bytes above 0x7E are in every set, so a
// UTF-8 sequence is encoded byte by byte, as "UTF-8 percent-encode" does.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char byte) const { return table_[byte]; }

  static constexpr EncodeSet c0_control() {
    EncodeSet set;
    for (unsigned b = 0; b < 0x20; ++b) set.table_[b] = true;
    for (unsigned b = 0x7F; b < 0x100; ++b) set.table_[b] = true;
    return set;
  }
  constexpr EncodeSet with(std::string_view extra) const {
    EncodeSet set = *this;
    for (const char c : extra) set.table_[static_cast<unsigned char>(c)] = true;
    return set;
  }

 private:
  // A byte table rather than a bit set: the encoder's inner loop is one load.
  std::array<bool, 256> table_{};
};

inline constexpr EncodeSet kC0ControlSet = EncodeSet::c0_control();
inline constexpr EncodeSet kFragmentSet = kC0ControlSet.with(" \"<>`");
inline constexpr EncodeSet kQuerySet = kC0ControlSet.with(" \"#<>");
inline constexpr EncodeSet kSpecialQuerySet = kQuerySet.with("'");
inline constexpr EncodeSet kPathSet = kQuerySet.with("?^`{}");
inline constexpr EncodeSet kUserinfoSet = kPathSet.with("/:;=@[\\]|");
inline constexpr EncodeSet kComponentSet = kUserinfoSet.with("$%&+,");
inline constexpr EncodeSet kFormUrlencodedSet = kComponentSet.with("!'()~");

// Appends `input` to `out`, percent-encoding the bytes in `set`. The input
// must be valid UTF-8 (the parser replaces invalid sequences beforehand).
void append_percent_encoded(std::string& out, std::string_view input, const EncodeSet& set);

// Percent-decoding as the standard defines it: "%" and two hex digits become
// that byte, any other "%" stays. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view input);

// Appends one byte, percent-encoded when it is in `set`.
inline void append_percent_encoded(std::string& out, char c, const EncodeSet& set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  if (!set.contains(b)) {
    out.push_back(c);
    return;
  }
  const char encoded[3] = {'%', kHex[b >> 4], kHex[b & 15]};
  out.append(encoded, 3);
}

}  // namespace url
