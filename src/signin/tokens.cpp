/*
 * Draws tokens from the given random source and hashes a verifier into its challenge.
 */
#include "signin/tokens.h"

#include <array>
#include <cstdint>

#include "base/base64url.h"
#include "base/sha256.h"

namespace signin {

namespace {
constexpr std::size_t TokenBytes = 32;
}

std::optional<std::string> random_token(const ClocksAndRandom& clocks_and_random) {
  std::array<std::uint8_t, TokenBytes> bytes{};
  if (!clocks_and_random.random(bytes)) return std::nullopt;
  return base::base64url_encode(bytes);
}

std::optional<std::string> random_token() { return random_token(ClocksAndRandom{}); }

std::string pkce_s256_challenge(std::string_view verifier) {
  // Hashes the verifier's text as passed: for a random_token result, the 43 encoded characters,
  // not the 32 raw bytes.
  return base::base64url_encode(base::sha256(verifier));
}

}  // namespace signin
