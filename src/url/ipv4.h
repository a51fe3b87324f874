// IPv4 addresses in hosts (WHATWG URL Standard, 3.5): the parser with its
// number forms (decimal, octal, hex, fewer than four parts) and the serializer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

// The "ends in a number checker": whether a domain is to be read as IPv4.
bool ends_in_a_number(std::string_view input);

std::optional<std::uint32_t> ipv4_parse(std::string_view input);

void append_ipv4(std::string& out, std::uint32_t address);

}  // namespace url
