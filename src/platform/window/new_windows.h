// Requests for windows of their own: the web view never makes a second
// one. Each request reaches the navigation hook once, as a new window,
// telling whether the user asked for it.
#pragma once

#include "platform/window/window.h"

namespace platform {

// Main thread. For as long as `window` lives.
void handle_new_windows(WebKitWebView* view, GtkWindow* window, NavigationHook hook);

}  // namespace platform
