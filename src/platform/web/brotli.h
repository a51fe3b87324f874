// Brotli (RFC 7932) decompression of the embedded pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Nothing when the data is not a complete brotli stream or would exceed
// `limit` bytes once decompressed.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                             std::size_t limit = 16u << 20);

}  // namespace platform
