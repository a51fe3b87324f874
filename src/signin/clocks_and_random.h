// Where the sign-in code reads time and randomness. Production reads the
// system clocks and getrandom; tests replace the functions to set both exactly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

namespace signin {

struct ClocksAndRandom {
  // The system's clocks and random source.
  ClocksAndRandom();

  std::function<std::chrono::steady_clock::time_point()> steady_now;
  std::function<std::chrono::system_clock::time_point()> system_now;
  // Fills the span with cryptographically secure bytes; false on error.
  std::function<bool(std::span<std::uint8_t>)> random;
};

}  // namespace signin
