// UTF-8 checks the parser uses before it treats input as code points.
#pragma once

#include <string>
#include <string_view>

namespace url {

bool is_ascii(std::string_view bytes);

// Well-formed by the Encoding Standard's UTF-8 decoder (no surrogates, no
// overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Invalid UTF-8 sequences become U+FFFD, as the Encoding Standard's "UTF-8
// decode without BOM".
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace url
