#include "url/form_urlencoded.h"

#include <algorithm>

#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace url {

namespace {

// One name or value: "+" is a space, then percent-decoding, then UTF-8 with
// invalid sequences replaced.
std::string decode_part(std::string_view part) {
  std::string replaced(part);
  for (char& c : replaced) {
    if (c == '+') c = ' ';
  }
  std::string bytes = percent_decode(replaced);
  if (is_ascii(bytes) || is_valid_utf8(bytes)) return bytes;
  return utf8_decode_lossy(bytes);
}

// Most names need no decoding at all; they are compared as they stand.
bool decodes_to_itself(std::string_view part) {
  return std::ranges::none_of(
      part, [](char c) { return c == '%' || c == '+' || static_cast<unsigned char>(c) >= 0x80; });
}

// Calls `visit(name, value)` with the undecoded name and value of each
// non-empty "&"-separated sequence, in order.
template <class Visit>
void for_each_sequence(std::string_view input, Visit visit) {
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
    if (sequence.empty()) continue;
    const std::size_t eq = sequence.find('=');
    visit(sequence.substr(0, eq),
          eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1));
  }
}

}  // namespace

std::vector<NameValue> form_urlencoded_parse(std::string_view input) {
  std::vector<NameValue> output;
  for_each_sequence(input, [&](std::string_view name, std::string_view value) {
    output.emplace_back(decode_part(name), decode_part(value));
  });
  return output;
}

std::vector<std::string> form_urlencoded_find(std::string_view input, std::string_view name) {
  std::vector<std::string> values;
  for_each_sequence(input, [&](std::string_view raw_name, std::string_view value) {
    const bool same =
        decodes_to_itself(raw_name) ? raw_name == name : decode_part(raw_name) == name;
    if (same) values.push_back(decode_part(value));
  });
  return values;
}

}  // namespace url
