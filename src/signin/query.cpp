#include "signin/query.h"

#include "url/form_urlencoded.h"

namespace signin {

namespace {

// One name or value of application/x-www-form-urlencoded, decoded as the
// URL Standard's parser does it: "+" is a space, then percent-decoding,
// then UTF-8 with invalid sequences replaced.
std::string decode_part(std::string_view part) {
  std::string text(part);
  for (char& c : text)
    if (c == '+') c = ' ';
  return url::utf8_decode_lossy(url::percent_decode(text));
}

// Most names need no decoding at all; they are compared as they stand.
bool plain(std::string_view part) {
  for (char c : part)
    if (c == '%' || c == '+' || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

// The same reading as url::form_urlencoded_parse, without decoding the
// values of the pairs that are not wanted: this runs for every delivered link.
std::optional<std::string> single_query_value(const url::Url& address, std::string_view name) {
  std::string_view rest = address.query().value_or("");
  std::optional<std::string_view> found;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view sequence = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (sequence.empty()) continue;
    const std::size_t eq = sequence.find('=');
    const std::string_view raw_name = sequence.substr(0, eq);
    const bool same = plain(raw_name) ? raw_name == name : decode_part(raw_name) == name;
    if (!same) continue;
    if (found) return std::nullopt;
    found = eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
  }
  if (!found) return std::nullopt;
  return decode_part(*found);
}

}  // namespace signin
