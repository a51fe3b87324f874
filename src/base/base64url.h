// base64url without padding (RFC 4648, section 5).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base {

std::string base64url_encode(std::span<const std::uint8_t> bytes);

}  // namespace base
