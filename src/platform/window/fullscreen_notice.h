// What a page may do to the whole screen: full screen comes with a notice
// of how to leave it, as the window's own does; the pointer is never locked.
#pragma once

#include <glib/gi18n-lib.h>

using GtkWidget = struct _GtkWidget;
using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Before translation.
inline constexpr const char* FullscreenNoticeText = N_("Press Esc to leave full screen");
inline constexpr const char* FullscreenNoticeName = "plotvane-fullscreen-notice";

// Main thread. The view inside an overlay that shows the notice for a few
// seconds each time a page takes the window full screen; the overlay is
// what goes into the window. Also refuses the pointer lock pages ask for.
GtkWidget* with_fullscreen_notice(WebKitWebView* view);

// Main thread. The window's own full screen (F11, View > Full Screen)
// shows the same notice, and Escape leaves it as it leaves a page's.
// `with_notice` is what with_fullscreen_notice made, inside `window`.
void handle_window_fullscreen(GtkWindow* window, GtkWidget* with_notice);

// Main thread. The window's own full screen is asked for (or a page's
// anew): a page's earlier request, left before the compositor granted it,
// is no longer undone when it lands.
void forget_page_fullscreen(GtkWindow* window);

}  // namespace platform
