// An activation token as a launcher's own window gets one (xdg-activation-v1).
#pragma once

#include <wayland-client.h>

// Maps a small window, waits until it holds the keyboard focus, and asks the
// compositor for a token with that surface and the serial of the focus; the
// window is gone again on return. `app_id` (may be NULL) is the hint for the
// application to activate. The token (free it), or NULL with a message on
// stderr.
char* focused_token(struct wl_display* display, const char* app_id);
