// Tab and F6 around the window: out of the page to the window's own
// controls and back, never to a dead end.
#pragma once

using GtkWidget = struct _GtkWidget;
using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Main thread. When the page hands the focus on past its last control (or
// before its first), it goes to the unresponsive notice's buttons if the
// notice is shown, else back to the page, whose next Tab takes its first
// control (Shift+Tab its last). While the page does not answer, Tab stays
// among the notice's buttons. F6 moves between the page and the notice,
// as in GNOME's applications.
void keep_focus_in_reach(GtkWindow* window, WebKitWebView* view, GtkWidget* notice);

}  // namespace platform
