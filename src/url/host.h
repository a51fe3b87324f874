// The host parser and serializer (WHATWG URL Standard, 3.5 and 3.6).
#pragma once

#include <string>
#include <string_view>

namespace url {

// Parses `input` (valid UTF-8, tabs and newlines already removed) and appends
// the serialized host to `out`: a domain, "[ipv6]", dotted IPv4, or an
// opaque host when `is_opaque` (the URL is not special). False on failure,
// with `out` then in an unspecified state past its old size.
bool append_parsed_host(std::string& out, std::string_view input, bool is_opaque);

}  // namespace url
