// Cryptographically secure random bytes from the operating system.
#pragma once

#include <cstdint>
#include <span>

namespace base {

// Fills `out` from getrandom(2). False when the source reports an error.
bool os_random_bytes(std::span<std::uint8_t> out);

}  // namespace base
