/*
 * Escapes the bytes that a set names and turns escapes back into bytes; both work in one pass over
 * the input and neither looks at its own output again.
 */
#include "url/percent_encoding.h"

namespace url {

void append_percent_encoded(std::string& out, std::string_view input, const EncodeSet& set) {
  const char* p = input.data();
  const char* const end = p + input.size();
  for (;;) {
    const char* run = p;  // bytes kept as they are
    while (p != end && !set.contains(static_cast<unsigned char>(*p))) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) return;
    // The overload for a single byte; this byte stopped the run, so it is always escaped.
    append_percent_encoded(out, *p++, set);
  }
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = hex_value(input[i + 1]);
      const int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>((hi * 16) + lo));
        // With the loop's own step this skips three bytes. "%2541" gives "%41", which is not
        // decoded again.
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace url
