#include "platform/window/window_icon.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace platform {
namespace {

bool well_formed(const WindowIcon& icon) {
  return icon.width > 0 && icon.height > 0 &&
         icon.rgba.size() == std::size_t{icon.width} * icon.height * 4;
}

}  // namespace

RefPtr<GdkTexture> texture_from(const WindowIcon& icon) {
  if (!well_formed(icon)) return nullptr;
  // The pixels are constant data of the program: borrowed, never copied.
  const GUniquePtr<GBytes> bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  return adopt_ref(gdk_memory_texture_new(static_cast<int>(icon.width),
                                          static_cast<int>(icon.height), GDK_MEMORY_R8G8B8A8,
                                          bytes.get(), std::size_t{icon.width} * 4));
}

void set_x11_window_icon(GtkWindow* window, const WindowIcon& icon) {
  if (!well_formed(icon)) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  // GTK 4.18 deprecates its whole X11 back end, with no successor for the
  // two accessors that reach the X window behind a surface.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // _NET_WM_ICON: width, height, then ARGB pixels, each in a long.
  std::vector<unsigned long> data;
  data.reserve(2 + (std::size_t{icon.width} * icon.height));
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i];
    const unsigned long g = icon.rgba[i + 1];
    const unsigned long b = icon.rgba[i + 2];
    const unsigned long a = icon.rgba[i + 3];
    data.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  XChangeProperty(display, xid, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

// X11 desktops tie a window to its desktop entry, and so to its icon, by
// the class of its WM_CLASS: the entry's StartupWMClass or, failing that,
// the entry's file name. GDK's class is the program's name unless told
// otherwise; the application id is what the entry is named after and what
// a Wayland compositor is told, so X11 hears the same. The instance part
// stays the program's name.
void name_x11_windows_after(const std::string& application_id) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_x11_display_set_program_class(display, application_id.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace platform
