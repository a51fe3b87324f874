/*
 * Decides by suffix: both names lose their trailing dots, then the domain must match the host's
 * tail, starting at a label boundary.
 */
#include "base/host_on_domain.h"

#include <algorithm>

namespace base {
namespace {

std::string_view without_trailing_dots(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_folded(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

bool host_on_domain(std::string_view host, std::string_view domain) {
  host = without_trailing_dots(host);
  domain = without_trailing_dots(domain);
  if (domain.empty() || host.size() < domain.size()) return false;
  const std::string_view tail = host.substr(host.size() - domain.size());
  if (!same_ascii_folded(tail, domain)) return false;
  // Without the dot check "notexample.com" would pass for "example.com"; "a.example.com" passes
  // because the character before the tail, at index 1, is '.'.
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

}  // namespace base
