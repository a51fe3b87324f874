/*
 * Compares the window icon's built-in pixels with a fresh decoding of the PNG named by
 * PLOTVANE_WINDOW_ICON_PNG, byte for byte. A second test looks at single alpha bytes without the
 * decoder, so it checks the channel order independently.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/embedded_pages.h"
#include "config/generated_context.h"
#include "config/window_icon_pixels.h"

namespace {

// Straight RGBA rows of a PNG, decoded the way a reader of the file would.
std::vector<std::uint8_t> decode_rgba(const char* file, int& width, int& height) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file, &error);
  if (!pixbuf) {
    ADD_FAILURE() << file << ": " << (error ? error->message : "?");
    g_clear_error(&error);
    // Width and height are left untouched on failure, so the caller's zeros fail its size
    // assertions.
    return {};
  }
  width = gdk_pixbuf_get_width(pixbuf);
  height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are reached through the stride because a row may end in padding, so width times
      // channels is not a reliable step.
      const guint8* p = pixels + (std::ptrdiff_t{y} * stride) + (std::ptrdiff_t{x} * channels);
      // A picture without an alpha channel gets opaque pixels, keeping the result at four bytes
      // each.
      rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : std::uint8_t{255}});
    }
  }
  // The pixels belong to the pixbuf, so it is released only after they are copied.
  g_object_unref(pixbuf);
  return rgba;
}

TEST(WindowIcon, IsTheDecodedSmallestIcon) {
  const auto context = config::make_generated_context(config::make_embedded_pages());
  ASSERT_TRUE(context.window_icon);
  const auto& icon = *context.window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 x 32 pixels of 4 bytes make 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), config::window_icon_pixels().data());

  int width = 0;
  int height = 0;
  const auto expected = decode_rgba(PLOTVANE_WINDOW_ICON_PNG, width, height);
  ASSERT_EQ(width, 32);
  ASSERT_EQ(height, 32);
  EXPECT_TRUE(std::ranges::equal(icon.rgba, expected));
}

TEST(WindowIcon, AlphaIsTheFourthByte) {
  // The drawing is a rounded square: transparent corners, an opaque middle.
  const auto rgba = config::window_icon_pixels();
  ASSERT_EQ(rgba.size(), 4096u);
  // For (31, 31) the index is (31 * 32 + 31) * 4 + 3 = 4095, the very last byte.
  auto alpha = [&](int x, int y) { return rgba[((y * 32 + x) * 4) + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
