#include "url/idna_mapping_update.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

namespace url {

namespace {

struct Mapping {
  char32_t from;
  char32_t to;  // 0: ignored (mapped to nothing)
};

// Sorted by `from`.
constexpr Mapping kMappings[] = {
    {0x04C0, 0x04CF},  // Unicode 16.0: CYRILLIC LETTER PALOCHKA maps to its small form
    {0x115F, 0},       // Unicode 16.0: Hangul fillers are ignored
    {0x1160, 0},
    {0x17B4, 0},  // Unicode 16.0: Khmer inherent vowels are ignored
    {0x17B5, 0},
    {0x180E, 0},       // Unicode 16.0: MONGOLIAN VOWEL SEPARATOR is ignored
    {0x1E9E, 0x00DF},  // Unicode 15.1: CAPITAL SHARP S maps to sharp s, not "ss"
    {0x206B, 0},       // Unicode 16.0: ACTIVATE ARABIC FORM SHAPING is ignored
    {0x2132, 0x214E},  // Unicode 16.0: TURNED CAPITAL F
    {0x2183, 0x2184},  // Unicode 16.0: ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x3164, 0},       // Unicode 16.0: HANGUL FILLER
    {0xFFA0, 0},       // Unicode 16.0: HALFWIDTH HANGUL FILLER
    {0x1D173, 0},      // Unicode 16.0: musical symbol format controls are ignored
    {0x1D174, 0},
    {0x1D175, 0},
    {0x1D176, 0},
    {0x1D177, 0},
    {0x1D178, 0},
    {0x1D179, 0},
    {0x1D17A, 0},
    {0x2F868, 0x36FC},  // Unicode 16.0: corrected CJK
                        // compatibility decompositions
    {0x2F874, 0x5F53},
    {0x2F91F, 0x243AB},
    {0x2F95F, 0x7AEE},
    {0x2F9BF, 0x45D7},
};

constexpr bool sorted() {
  for (std::size_t i = 1; i < std::size(kMappings); ++i) {
    if (kMappings[i - 1].from >= kMappings[i].from) return false;
  }
  return true;
}
static_assert(sorted());

// Unicode 16.0: Georgian capitals map to the Mkhedruli-era small letters.
std::optional<char32_t> map(char32_t cp) {
  if ((cp >= 0x10A0 && cp <= 0x10C5) || cp == 0x10C7 || cp == 0x10CD) return cp + 0x1C60;
  const auto* const it = std::ranges::lower_bound(kMappings, cp, {}, &Mapping::from);
  if (it != std::end(kMappings) && it->from == cp) return it->to;
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

bool apply_newer_idna_mappings(std::string_view domain, std::string& out) {
  std::string result;
  bool changed = false;
  for (std::size_t i = 0; i < domain.size();) {
    const auto lead = static_cast<unsigned char>(domain[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > domain.size()) return false;  // not valid UTF-8: leave it to ICU
    char32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(domain[i + k]) & 0x3F);
    const auto mapped = length == 1 ? std::nullopt : map(cp);
    if (mapped) {
      if (!changed) result.assign(domain.substr(0, i));
      changed = true;
      if (*mapped != 0) append_utf8(result, *mapped);
    } else if (changed) {
      result.append(domain.substr(i, length));
    }
    i += length;
  }
  if (changed) out = std::move(result);
  return changed;
}

}  // namespace url
