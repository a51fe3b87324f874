// Small predicates of the path states (WHATWG URL Standard, 4.2 and 4.4).
#pragma once

#include <string_view>

namespace url {

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Also accepts "|", a spelling allowed in input only; path() rewrites it to ":".
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  // The pair must be the whole text or be followed by a delimiter: "C:/x" and "C|?q" match, "C:x"
  // does not.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// "." or "%2e", ASCII case-insensitive, on the percent-encoded segment.
constexpr bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

// Moves i past the dot only on a match, so that calls can be chained over one segment.
constexpr bool is_dot(std::string_view s, std::size_t& i) {
  if (i < s.size() && s[i] == '.') {
    i += 1;
    return true;
  }
  if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E')) {
    i += 3;
    return true;
  }
  return false;
}

// "..", ".%2e", "%2e." or "%2e%2e", ASCII case-insensitive.
constexpr bool is_double_dot_segment(std::string_view s) {
  // ".." is the shortest form and "%2e%2e" the longest.
  if (s.size() < 2 || s.size() > 6) return false;
  std::size_t i = 0;
  // The last test rejects leftovers: "..." stops with i at 2 of 3.
  return is_dot(s, i) && is_dot(s, i) && i == s.size();
}

}  // namespace url
