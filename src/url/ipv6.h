// IPv6 addresses in hosts (WHATWG URL Standard, 3.5): the parser, with
// "::" compression and a trailing dotted IPv4 part, and the serializer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// `input` is what stands between the brackets.
std::optional<Ipv6Address> ipv6_parse(std::string_view input);

// Appends the compressed form, without the brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace url
