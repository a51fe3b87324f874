// application/x-www-form-urlencoded parsing (WHATWG URL Standard, section 5.1).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

using NameValue = std::pair<std::string, std::string>;

// Splits on "&", reads "+" as a space, percent-decodes names and values and
// replaces invalid UTF-8 with U+FFFD.
std::vector<NameValue> form_urlencoded_parse(std::string_view input);

// Percent-decoding as the standard defines it: "%" and two hex digits become
// that byte, any other "%" stays. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view input);

// Invalid UTF-8 sequences
// become U+FFFD, as the standard's "UTF-8 decode without BOM".
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace url
