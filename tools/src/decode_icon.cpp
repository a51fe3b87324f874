// Build-time tool: decodes the window icon's PNG into straight-alpha RGBA
// rows (top row first) and writes them as constant data, so the shell never
// decodes an image at run time.
//
//   plotvane_decode_icon <icon.png> <output.cpp> <width> <height>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "plotvane_decode_icon: %s\n", message.c_str());
  std::exit(1);
}

struct PixbufRef {
  GdkPixbuf* pixbuf = nullptr;
  explicit PixbufRef(GdkPixbuf* adopted) : pixbuf(adopted) {}
  PixbufRef(const PixbufRef&) = delete;
  PixbufRef& operator=(const PixbufRef&) = delete;
  ~PixbufRef() {
    if (pixbuf) {
      g_object_unref(pixbuf);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fail("usage: plotvane_decode_icon <icon.png> <output.cpp> <width> <height>");
  }
  const int want_width = std::atoi(argv[3]);
  const int want_height = std::atoi(argv[4]);

  GError* error = nullptr;
  const PixbufRef loaded(gdk_pixbuf_new_from_file(argv[1], &error));
  if (!loaded.pixbuf) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    fail(std::string("cannot decode ") + argv[1] + ": " + message);
  }
  // GdkPixbuf keeps alpha unpremultiplied; an opaque image gains a full alpha channel.
  const PixbufRef rgba(gdk_pixbuf_get_has_alpha(loaded.pixbuf)
                           ? GDK_PIXBUF(g_object_ref(loaded.pixbuf))
                           : gdk_pixbuf_add_alpha(loaded.pixbuf, FALSE, 0, 0, 0));
  GdkPixbuf* image = rgba.pixbuf;
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  if (width != want_width || height != want_height) {
    fail(std::string(argv[1]) + " is " + std::to_string(width) + "x" + std::to_string(height) +
         ", expected " + argv[3] + "x" + argv[4]);
  }
  if (gdk_pixbuf_get_bits_per_sample(image) != 8 || gdk_pixbuf_get_n_channels(image) != 4) {
    fail(std::string(argv[1]) + ": unexpected pixel layout");
  }

  const int stride = gdk_pixbuf_get_rowstride(image);
  const guint8* pixels = gdk_pixbuf_read_pixels(image);
  std::ostringstream out;
  out << "// Generated at build time by plotvane_decode_icon from "
      << std::filesystem::path(argv[1]).filename().string() << ": do not edit.\n"
      << "#include \"config/window_icon_pixels.h\"\n\n"
         "namespace config {\n"
         "namespace {\n\n"
      << "constexpr std::uint8_t rgba[" << width * height * 4 << "] = {";
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + (static_cast<std::ptrdiff_t>(y) * stride);
    out << "\n    // row " << y;
    for (int x = 0; x < width * 4; ++x) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x,", row[x]);
      out << (x % 16 == 0 ? "\n    " : " ") << hex;
    }
  }
  out << "\n};\n\n"
         "static_assert(sizeof rgba == WindowIconWidth * WindowIconHeight * 4);\n\n"
         "}  // namespace\n\n"
         "std::span<const std::uint8_t> window_icon_pixels() { return rgba; }\n\n"
         "}  // namespace config\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) {
    fail(std::string("cannot write ") + argv[2]);
  }
  return 0;
}
