/*
 * Binds the replaceable time and randomness functions to the standard clocks and the operating
 * system's random bytes.
 */
#include "signin/clocks_and_random.h"

#include "base/random_bytes.h"

namespace signin {

ClocksAndRandom::ClocksAndRandom()
    : steady_now([] { return std::chrono::steady_clock::now(); }),
      system_now([] { return std::chrono::system_clock::now(); }),
      random([](std::span<std::uint8_t> out) { return base::os_random_bytes(out); }) {}

}  // namespace signin
