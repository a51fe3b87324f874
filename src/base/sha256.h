// SHA-256 (FIPS 180-4), through GLib's checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace base {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

}  // namespace base
