// The notice over a window's web view while its web process does not
// answer: it says so and offers to wait or to reload. Reload ends the stuck
// process through the engine, which reports that end like any other (see
// load_failures.h, WebProcessEnd::EndedByShell), and the application loads
// the page again.
//
// The engine times its web process only while it waits for an answer to
// input, so a page that spins with nobody typing would never be noticed.
// While the window is in view the notice therefore asks the page for a
// trivial script's result now and then, in a script world of its own; an
// answer that does not come in time counts as stuck too.
#pragma once

#include <chrono>

using GtkWidget = struct _GtkWidget;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

inline constexpr const char* UnresponsiveNoticeName = "plotvane-unresponsive-notice";
inline constexpr const char* UnresponsiveWaitName = "plotvane-unresponsive-wait";
inline constexpr const char* UnresponsiveReloadName = "plotvane-unresponsive-reload";

struct UnresponsiveTimes {
  // How long the engine must report the page unresponsive before the
  // notice shows: it flips for a moment under a heavy load.
  std::chrono::milliseconds grace{2000};
  // After Wait, how long until the notice comes back if it is still stuck.
  std::chrono::milliseconds wait{15000};
  // How often the page is asked, and how long its answer may take.
  std::chrono::milliseconds probe_every{1000};
  std::chrono::milliseconds probe_answer{5000};
};

// Main thread. Gives the widget to put in the window in the place of
// `content` (the view, or what holds it): the notice above it, hidden until
// needed.
GtkWidget* with_unresponsive_notice(WebKitWebView* view, GtkWidget* content,
                                    UnresponsiveTimes times = {});
// Main thread. The notice itself (what reveals it) in what the call above
// gave, or null.
GtkWidget* unresponsive_notice_in(GtkWidget* overlay);

// Main thread. Whether the page under `notice` (what with_unresponsive_notice
// gave) is stuck: the engine says so, or the page's answer is overdue.
bool page_stuck(GtkWidget* notice);

}  // namespace platform
