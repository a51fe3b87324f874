// Tab and F6 around the window: out of the page to the window's own
// controls and back, never to a dead end.
#pragma once

using GtkWidget = struct _GtkWidget;
using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Main thread. The window's own controls are the unresponsive notice above
// the page and the download bar below it, each in the chain while shown.
// When the page hands the focus on past its last control (or before its
// first), it goes to the next of them in that order (the previous one going
// back), and from the last back to the page, whose next Tab takes its first
// control (Shift+Tab its last). While the page does not answer, Tab skips
// it. F6 moves between the page, the notice and the bar, as in GNOME's
// applications.
void keep_focus_in_reach(GtkWindow* window, WebKitWebView* view, GtkWidget* notice,
                         GtkWidget* download_bar);

}  // namespace platform
