// The random values and the challenge of the browser sign-in (RFC 7636).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "signin/clocks_and_random.h"

namespace signin {

// 32 random bytes from `clocks_and_random`, base64url without padding: 43 characters.
// Nothing when the random source reports an error.
std::optional<std::string> random_token(const ClocksAndRandom& clocks_and_random);
// The same from the operating system's random source.
std::optional<std::string> random_token();

// RFC 7636 S256: base64url without padding of SHA-256 over the verifier's bytes.
std::string pkce_s256_challenge(std::string_view verifier);

}  // namespace signin
