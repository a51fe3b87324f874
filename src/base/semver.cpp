/*
 * Takes a version apart from its end: the build follows the first '+', the pre-release follows the
 * first '-' before that, and the rest must be three dotted numbers. Each suffix is checked, then
 * cut off, so later steps see only what is left. Any failure gives nullopt, never a partly filled
 * version.
 */
#include "base/semver.h"

#include <algorithm>
#include <limits>

namespace base {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}
bool all_digits(std::string_view text) { return std::ranges::all_of(text, is_digit); }

// <numeric identifier>: "0", or digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> numeric(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic wraps silently: at
    // 1844674407370955161 a further digit 5 still fits, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Pre-release
// identifiers that are all digits must not have a leading zero; build
// identifiers may.
bool valid_identifiers(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return false;
    for (const char c : identifier)
      if (!is_identifier_char(c)) return false;
    if (pre_release && all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
      return false;
    // After a trailing dot the next round finds an empty identifier, so "rc." is refused.
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build must go first because it may hold hyphens itself: "1.0.0+a-b" has no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build = build;
    text = text.substr(0, plus);
  }
  if (const std::size_t hyphen = text.find('-'); hyphen != std::string_view::npos) {
    const std::string_view pre_release = text.substr(hyphen + 1);
    if (!valid_identifiers(pre_release, true)) return std::nullopt;
    version.pre_release = pre_release;
    text = text.substr(0, hyphen);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    const auto value = numeric(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    if (i < 2) text.remove_prefix(dot + 1);
  }
  return version;
}

}  // namespace base
