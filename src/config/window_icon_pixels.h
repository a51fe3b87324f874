// The window icon's pixels, decoded from icons/32x32.png at build time.
#pragma once

#include <cstdint>
#include <span>

namespace config {

inline constexpr std::uint32_t WindowIconWidth = 32;
inline constexpr std::uint32_t WindowIconHeight = 32;

// WindowIconWidth * WindowIconHeight * 4 bytes of straight-alpha RGBA, top
// row first, in constant data.
std::span<const std::uint8_t> window_icon_pixels();

}  // namespace config
