#include "url/form_urlencoded.h"

#include "url/utf8.h"

namespace url {

namespace {

std::string decode_part(std::string_view part) {
  std::string replaced(part);
  for (char& c : replaced) {
    if (c == '+') c = ' ';
  }
  std::string bytes = percent_decode(replaced);
  if (is_ascii(bytes) || is_valid_utf8(bytes)) return bytes;
  return utf8_decode_lossy(bytes);
}

}  // namespace

std::vector<NameValue> form_urlencoded_parse(std::string_view input) {
  std::vector<NameValue> output;
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
    if (sequence.empty()) continue;
    const std::size_t eq = sequence.find('=');
    const std::string_view name = sequence.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
    output.emplace_back(decode_part(name), decode_part(value));
  }
  return output;
}

}  // namespace url
