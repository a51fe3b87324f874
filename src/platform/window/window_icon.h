// The context's window icon as a texture, and on X11 as the window's icon
// property (on Wayland the compositor finds it by the application id); on
// X11 the windows' class, by which the desktop finds their entry.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/glib/glib_ptr.h"
#include "platform/types/context.h"

namespace platform {

// Null when the pixels do not fill width × height × 4 bytes.
RefPtr<GdkTexture> texture_from(const WindowIcon& icon);

// Main thread, on a realised window; does nothing outside X11.
void set_x11_window_icon(GtkWindow* window, const WindowIcon& icon);

// Main thread, before the first window: on X11 the class of every window's
// WM_CLASS becomes the application id; does nothing outside X11.
void name_x11_windows_after(const std::string& application_id);

}  // namespace platform
