// What goes wrong under a window's web view, reported upward in the shell's
// own words: a failed load of the top frame, the end of the web process, and
// the network coming back. The application decides what each one leads to.
#pragma once

#include <functional>
#include <string>

using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Why a load of the top frame failed. A load that another load replaced,
// or that the navigation hook refused, has not failed and is not reported;
// nor has a link of a scheme the engine cannot show, which leaves the page
// as it was.
enum class LoadFailure {
  Network,  // no network, name not resolved, refused, reset, timed out, the
            // connection lost during the TLS handshake, or the engine's
            // network process ended under the load
  Tls,      // the certificate, or the security the server offers, refused
  Other,    // anything else (a missing file, ...)
};

enum class WebProcessEnd {
  Crashed,
  OutOfMemory,
  EndedByShell,  // the unresponsive-page notice's Reload
};

struct FailureHooks {
  // The top frame's load of `uri` failed. True when the hook shows a page of
  // its own instead; false leaves the engine's own error text.
  std::function<bool(const std::string& uri, LoadFailure why)> load_failed;
  // The view's web process ended; `shown_uri` is the page the window showed
  // at that moment (shown_page.h; "" before anything came in).
  std::function<void(const std::string& shown_uri, WebProcessEnd why)> web_process_ended;
  // The system reports the network available again (once per change).
  std::function<void()> network_back;
  // The top frame was sent to `uri`, of a scheme the engine cannot show
  // (another program's, or the shell's own), and left it; the page stays as
  // it was. A sub-frame's such links end in the frame, untold.
  std::function<void(const std::string& uri)> cannot_show;
  // The top frame committed a load of `uri`.
  std::function<void(const std::string& uri)> committed;
  // The window may have come into view (mapped, or no longer minimised).
  std::function<void()> shown_again;
};

// Main thread. Whether the window is on the screen: mapped, and neither
// minimised nor, where the display server says so, hidden behind others.
bool window_in_view(GtkWindow* window);

// Main thread. Connects the hooks to the view and the system's network
// monitor for as long as `window` lives; hooks left empty are not called.
void watch_failures(GtkWindow* window, WebKitWebView* view, FailureHooks hooks);

}  // namespace platform
