// The real shell in the test process: the start-up assembly, the generated
// context and the setup step, then a test body on the running main loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/app.h"
#include "platform/glib/glib_ptr.h"

using WebKitWebView = struct _WebKitWebView;
using GtkWindow = struct _GtkWindow;
using GtkWidget = struct _GtkWidget;

namespace display_test {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or the time is up; gives `done()`.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

// Runs the shell as the program does and calls `body` once the setup step
// has returned; the application ends when `body` does.
void run_shell(const std::function<void(platform::App&)>& body);

// Dispatches what is ready on the main loop now (bounded), waiting for nothing.
void run_pending();

// Runs `body` as an async function in the page (optionally in a script
// world) and gives its result as text, or "exception: <message>".
std::string run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr);

// A load of an ordinary page, with room for a slow two-core machine.
inline constexpr std::chrono::seconds LoadTimeout{20};

// How a load a test waited for ended.
struct LoadOutcome {
  enum class End { Finished, Failed, TimedOut };
  End end = End::TimedOut;
  std::string detail;  // the error of a failed load; what happened instead on a time-out

  bool finished() const { return end == End::Finished; }
  bool failed() const { return end == End::Failed; }
  bool ended() const { return end != End::TimedOut; }
  // Success when the load finished; otherwise what went wrong.
  testing::AssertionResult as_assertion() const;
};

// Whether two addresses are the same once parsed (WebKit reports them in
// their parsed form).
bool same_address(const std::string& a, const std::string& b);

// Watches the loads of a web view's main frame, so that a test can wait for
// the very load it started. WebKit may still end an earlier load after a new
// one has begun, and loads the error page of a failed load as a load of its
// own, for the failed address, possibly after the test's next load has
// started: only a load that begins after the test asked for it and ends at
// an address the test expects counts, and a failed load counts as ended
// once its error page has finished, so that the error page cannot cut into
// the next load.
class LoadWatch {
 public:
  explicit LoadWatch(WebKitWebView* view);
  ~LoadWatch();
  LoadWatch(const LoadWatch&) = delete;
  LoadWatch& operator=(const LoadWatch&) = delete;

  // Runs `start` (a load request, a click, a navigation by the page) and
  // waits for a load that began after it and finished or failed at an
  // address `expected` accepts.
  LoadOutcome run_to_load(const std::function<void()>& start,
                          const std::function<bool(const std::string& uri)>& expected,
                          std::chrono::milliseconds timeout = LoadTimeout);
  // Waits for the first load this watch sees to end, whatever its address.
  LoadOutcome wait_for_first_load(std::chrono::milliseconds timeout = LoadTimeout);

  struct Event {
    // Committed and Replaced (cancelled by a later load, or stopped by the
    // policy) only tell what happened when a wait runs out; they end none.
    enum class Kind { Started, Committed, Finished, Failed, Replaced } kind;
    std::string uri;
    std::string error;  // of a failure
  };

 private:
  LoadOutcome wait_from(std::size_t from, const std::function<bool(const std::string&)>& expected,
                        std::chrono::milliseconds timeout);

  // Held, so that a test may end the window while it watches.
  platform::RefPtr<WebKitWebView> view_;
  std::vector<Event> events_;
  unsigned long changed_id_ = 0;
  unsigned long failed_id_ = 0;
  unsigned long tls_failed_id_ = 0;
};

// Loads `uri` in `view` and waits for that load to end, finished or failed.
LoadOutcome load_uri(WebKitWebView* view, const std::string& uri);

// Loads HTML into `view` as if it came from `base_uri` and waits for it.
testing::AssertionResult load_html(WebKitWebView* view, const std::string& html,
                                   const std::string& base_uri);

// Waits until the view has shown the page it was opened on: a page has
// come in (the main resource is there) and nothing is loading. Tests that
// are not about the start replace its page only after this: a load asked
// for while the start-up load was still under way was seen, under heavy
// load, to start and then never end (LoadWatch's timeout lists what it saw).
bool wait_for_opening_page(WebKitWebView* view, std::chrono::milliseconds timeout = LoadTimeout);

// The desktop as a user drives it, the same on either display server
// (tests/display/desktop): its answer, or nullopt if it failed.
std::optional<std::string> desktop(const std::vector<std::string>& args);

// The desktop's id of the visible window with `window`'s title, once the
// desktop shows it; empty if it does not within the time.
std::string desktop_id(GtkWindow* window);

// Gives `window` the keyboard focus, as a user's click on it would, and
// waits until GTK knows.
bool focus_for_keys(GtkWindow* window);

// Real key presses into the focused window: chords such as "ctrl+shift+h".
bool press_keys(const std::vector<std::string>& chords);
bool type_text(const std::string& text);

// Until what has changed under `widget`'s window so far is laid out and
// drawn, and the desktop shows it: a widget's place and size are only as
// current as the last frame's layout.
bool wait_until_drawn(GtkWidget* widget);

// A click at (x, y) of `widget`, with the primary button or `button`
// (3: the secondary), once it is laid out as it is now.
testing::AssertionResult click_widget(GtkWidget* widget, double x, double y, int button = 1);
// The same in the middle of `widget`, as it is laid out then.
testing::AssertionResult click_middle(GtkWidget* widget, int button = 1);

// One notch of the mouse wheel ("up" or "down") at (x, y) of `widget`,
// with a modifier ("ctrl") held, or none.
testing::AssertionResult wheel_over_widget(GtkWidget* widget, double x, double y,
                                           const std::string& direction,
                                           const std::string& modifier = {});

// The first widget under `root` (itself included) with that widget name;
// nullptr if none, or if `root` is null.
GtkWidget* find_named(GtkWidget* root, const char* name);

}  // namespace display_test
