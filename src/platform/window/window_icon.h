// The context's window icon as a texture, and on X11 as the window's icon
// property (on Wayland the compositor finds it by the application id).
#pragma once

#include <gtk/gtk.h>

#include "platform/glib/glib_ptr.h"
#include "platform/types/context.h"

namespace platform {

// Null when the pixels do not fill width × height × 4 bytes.
RefPtr<GdkTexture> texture_from(const WindowIcon& icon);

// Main thread, on a realised window; does nothing outside X11.
void set_x11_window_icon(GtkWindow* window, const WindowIcon& icon);

}  // namespace platform
