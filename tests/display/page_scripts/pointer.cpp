#include "pointer.h"

#include <gtk/gtk.h>

#include "platform/glib_ptr.h"

// Last: Xlib defines macros such as Status.
#include <gdk/x11/gdkx.h>

namespace display_test {

testing::AssertionResult click_element(PageDriver& page, const std::string& element_id) {
  Json middle = Json::parse(
      page.json("(() => { const e = document.getElementById(" + Json(element_id).dump() +
                "); if (!e) return null; const r = e.getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()"),
      nullptr, false);
  if (!middle.is_array())
    return testing::AssertionFailure() << "no element #" << element_id << " to click";

  GtkWidget* view = GTK_WIDGET(page.view());
  GtkNative* native = gtk_widget_get_native(view);
  graphene_point_t in_view;
  graphene_point_init(&in_view, middle[0].get<float>(), middle[1].get<float>());
  graphene_point_t in_window;
  if (!gtk_widget_compute_point(view, GTK_WIDGET(native), &in_view, &in_window))
    return testing::AssertionFailure() << "the web view is not in a window";
  // The surface may be larger than the widget tree (a client-side shadow).
  double shift_x = 0;
  double shift_y = 0;
  gtk_native_get_surface_transform(native, &shift_x, &shift_y);
  GdkSurface* surface = gtk_native_get_surface(native);
  if (!GDK_IS_X11_SURFACE(surface)) return testing::AssertionFailure() << "not an X11 window";

  const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
  const std::string x = std::to_string(static_cast<int>(in_window.x + shift_x));
  const std::string y = std::to_string(static_cast<int>(in_window.y + shift_y));
  const char* argv[] = {"xdotool", "mousemove", "--window", xid.c_str(), x.c_str(),
                        y.c_str(), "click",     "1",        nullptr};
  int status = -1;
  platform::GErrorOut error;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, nullptr, &status, error.out()) ||
      !g_spawn_check_wait_status(status, nullptr))
    return testing::AssertionFailure() << "xdotool did not click: " << error.message();
  return testing::AssertionSuccess();
}

}  // namespace display_test
