/*
 * Turns the host text of a URL into its serialized form at the end of the caller's string.
 * Bracketed text is read as IPv6 and an opaque host is only percent-encoded. Any other host is
 * percent-decoded, brought to lower-case ASCII, checked for forbidden characters and, if its last
 * label is numeric, rewritten as IPv4. Decoding has to come before the checks, or an escaped "/"
 * would slip past them.
 */
#include "url/host.h"

#include "url/idna.h"
#include "url/ipv4.h"
#include "url/ipv6.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace url {

namespace {

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b <= 0x20 || b == 0x7F) return true;  // C0 controls and space
  return is_forbidden_host_code_point(c) || c == '%';
}

// An empty opaque host is accepted, unlike an empty domain, and "%" is not refused here as it is
// in a domain.
bool append_opaque_host(std::string& out, std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return false;
  }
  append_percent_encoded(out, input, kC0ControlSet);
  return true;
}

}  // namespace

bool append_parsed_host(std::string& out, std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return false;
    const auto address = ipv6_parse(input.substr(1, input.size() - 2));
    if (!address) return false;
    out.push_back('[');
    append_ipv6(out, *address);
    out.push_back(']');
    return true;
  }
  if (is_opaque) return append_opaque_host(out, input);

  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = utf8_decode_lossy(decoded);
    domain = decoded;
  }
  // The common all-ASCII domain is lower-cased straight into `out`.
  const std::size_t start = out.size();
  if (is_ascii(domain)) {
    if (domain.empty()) return false;
    out.append(domain);
    for (std::size_t i = start; i < out.size(); ++i) {
      const char c = out[i];
      if (is_forbidden_domain_code_point(c)) return false;
      if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    const auto ascii = domain_to_ascii(domain);
    if (!ascii || ascii->empty()) return false;
    // The check runs on the mapped text because mapping can produce forbidden characters: the
    // full-width solidus U+FF0F becomes "/".
    for (const char c : *ascii) {
      if (is_forbidden_domain_code_point(c)) return false;
    }
    out.append(*ascii);
  }
  const std::string_view result = std::string_view(out).substr(start);
  if (ends_in_a_number(result)) {
    const auto address = ipv4_parse(result);
    if (!address) return false;
    out.resize(start);
    append_ipv4(out, *address);
  }
  return true;
}

}  // namespace url
