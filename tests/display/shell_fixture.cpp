/*
 * Runs the application inside a test, waits for its page loads and sends it input through an
 * external desktop script. Waits spin the main loop until a condition holds or time runs out, so
 * the application keeps working meanwhile. For loads, signal handlers append to a LoadWatch's
 * event list, and the wait judges that list afresh from a start index. For pointer input, a
 * widget's coordinates are converted to a window id and a point on that window's surface, which
 * the script gets as arguments. The script runs synchronously and the loop stands still during it,
 * so effects of input show only once the loop runs again.
 */
#include "shell_fixture.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "config/embedded_pages.h"
#include "config/generated_context.h"
#include "main/setup.h"
#include "main/startup.h"
#include "platform/glib/glib_ptr.h"
#include "support/main_loop.h"
#include "url/url.h"

namespace display_test {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test_support::run_main_loop_until(done, timeout);
}

void run_pending() {
  // Does not block, and stops as soon as nothing was dispatched. The limit of 1000 keeps a source
  // that is always ready from holding the test here forever.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Runs the body within the setup callback, after the application's own setup has succeeded. If
// that setup fails, the body is skipped and `ran` stays false, so the test fails on both
// expectations.
void run_shell(const std::function<void(platform::App&)>& body) {
  platform::AppBuilder builder = app::assemble();
  bool ran = false;
  builder.setup([&](platform::App& app) {
    platform::Status status = app::setup(app);
    if (!status) return status;
    ran = true;
    body(app);
    // A fatal gtest assertion only returns from the body, so this is still reached and the run can
    // end.
    app.quit();
    return status;
  });
  char program[] = "plotvane";
  char* argv[] = {program, nullptr};
  const platform::Status status = std::move(builder).run(
      config::make_generated_context(config::make_embedded_pages()), 1, argv);
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().description);
  EXPECT_TRUE(ran);
}

// The text is a function body, so it needs a return to give a value: "return 1 + 1" yields "2",
// and no return yields "undefined". A returned promise is awaited. Errors come back as text too,
// starting with "exception: ", and running out of time gives "timeout". A null world means the
// page's own.
std::string run_js(WebKitWebView* view, const std::string& body, const char* world) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  // The length of -1 makes WebKit read up to the first NUL character.
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          out->text = std::string("exception: ") + (error ? error->message : "");
          if (error) g_error_free(error);
        } else {
          char* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  if (!wait_until([&] { return outcome.done; })) return "timeout";
  return outcome.text;
}

testing::AssertionResult LoadOutcome::as_assertion() const {
  if (finished()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (failed() ? "load failed: " : "no load ended: ") << detail;
}

// Compares parsed addresses, so two spellings with the same href match. If either one does not
// parse, the raw strings must be equal.
bool same_address(const std::string& a, const std::string& b) {
  auto parsed_a = url::parse(a);
  auto parsed_b = url::parse(b);
  if (!parsed_a || !parsed_b) return a == b;
  return parsed_a->href() == parsed_b->href();
}

namespace {

using Event = LoadWatch::Event;

// The address is read as each event arrives, so after a redirect Committed and Finished carry the
// new one while Started has the one first asked for.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_REDIRECTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const Event::Kind kind = event == WEBKIT_LOAD_STARTED     ? Event::Kind::Started
                           : event == WEBKIT_LOAD_COMMITTED ? Event::Kind::Committed
                                                            : Event::Kind::Finished;
  static_cast<std::vector<Event>*>(data)->push_back({kind, uri ? uri : "", ""});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                        gpointer data) {
  // A load that another load replaces is cancelled, not failed; a load the
  // navigation policy refuses is interrupted.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    // Kept so that a timeout message can show it; wait_from does not end on it.
    static_cast<std::vector<Event>*>(data)->push_back(
        {Event::Kind::Replaced, uri ? uri : "", error->message});
    return FALSE;
  }
  static_cast<std::vector<Event>*>(data)->push_back(
      {Event::Kind::Failed, uri ? uri : "", error->message});
  // FALSE leaves the signal to WebKit's default handling, which shows an error page. wait_from
  // counts on that page.
  return FALSE;
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer data) {
  // This signal brings certificate flags but no GError, hence the fixed text.
  static_cast<std::vector<Event>*>(data)->push_back(
      {Event::Kind::Failed, uri ? uri : "", "certificate not trusted"});
  return FALSE;
}

// Each entry starts with a space, so the result can follow a colon directly: a start and a finish
// of about:blank give " started about:blank finished about:blank".
std::string describe(const std::vector<Event>& events, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < events.size(); ++i) {
    const Event& e = events[i];
    text += e.kind == Event::Kind::Started     ? " started "
            : e.kind == Event::Kind::Committed ? " committed "
            : e.kind == Event::Kind::Finished  ? " finished "
            : e.kind == Event::Kind::Replaced  ? " replaced "
                                               : " failed ";
    text += e.uri;
    if (!e.error.empty()) text += " (" + e.error + ")";
  }
  return text.empty() ? " nothing" : text;
}

}  // namespace

// The handlers receive the address of events_, so the watch must stay where it is while they are
// connected.
LoadWatch::LoadWatch(WebKitWebView* view) : view_(platform::retain_ref(view)) {
  changed_id_ = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &events_);
  failed_id_ = g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &events_);
  tls_failed_id_ =
      g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &events_);
}

// The view can outlive the watch, and a later load would then write into a destroyed list.
LoadWatch::~LoadWatch() {
  g_signal_handler_disconnect(view_.get(), changed_id_);
  g_signal_handler_disconnect(view_.get(), failed_id_);
  g_signal_handler_disconnect(view_.get(), tls_failed_id_);
}

LoadOutcome LoadWatch::run_to_load(const std::function<void()>& start,
                                   const std::function<bool(const std::string&)>& expected,
                                   std::chrono::milliseconds timeout) {
  // Taken before start() so that events emitted during that call count and older ones do not: with
  // 3 events recorded, the search begins at index 3.
  const std::size_t from = events_.size();
  start();
  return wait_from(from, expected, timeout);
}

// Searches from index 0, so a load that began or even ended between the watch's creation and this
// call is found too.
LoadOutcome LoadWatch::wait_for_first_load(std::chrono::milliseconds timeout) {
  auto any_page = [](const std::string&) { return true; };
  return wait_from(0, any_page, timeout);
}

LoadOutcome LoadWatch::wait_from(std::size_t from,
                                 const std::function<bool(const std::string&)>& expected,
                                 std::chrono::milliseconds timeout) {
  // Where the awaited load stands in the events since `from`.
  struct Seen {
    bool ended = false;
    LoadOutcome outcome;
  };
  // Keeps nothing between calls: each look replays the list from `from`, so the result depends on
  // the recorded events alone.
  auto look = [&] {
    Seen seen;
    // Until a Started is seen, events are leftovers of an earlier load and must not end this wait.
    bool started = false;
    // Points into events_, so it may not be kept beyond one look: a later push_back can move the
    // elements.
    const Event* failure = nullptr;
    bool error_page_started = false;
    for (std::size_t i = from; i < events_.size(); ++i) {
      const Event& e = events_[i];
      if (failure) {
        // The failed load's error page, a load of the same address.
        if (e.uri != failure->uri) continue;
        if (e.kind == Event::Kind::Started) error_page_started = true;
        // The failed load may send its own Finished first. In Started, Failed, Finished, Started,
        // Finished for one address, the wait ends at the fifth event, not the third.
        if (e.kind == Event::Kind::Finished && error_page_started) {
          seen.ended = true;
          break;
        }
        continue;
      }
      if (e.kind == Event::Kind::Started) started = true;
      // The address is tested on each event, so the Started may carry another one. A redirect to
      // the expected page therefore counts.
      if (!started || !expected(e.uri)) continue;
      if (e.kind == Event::Kind::Finished) {
        seen.ended = true;
        seen.outcome.end = LoadOutcome::End::Finished;
        break;
      }
      // A failure is noted but does not end the wait, so that the error page's load cannot run
      // into whatever the test loads next.
      if (e.kind == Event::Kind::Failed) {
        failure = &e;
        seen.outcome.end = LoadOutcome::End::Failed;
        seen.outcome.detail = e.uri + ": " + e.error;
      }
    }
    return seen;
  };
  wait_until([&] { return look().ended; }, timeout);
  // Looks once more because the wait passes on no result. If time ran out during the error page,
  // this still reports the failure and not a timeout.
  Seen seen = look();
  if (seen.outcome.end == LoadOutcome::End::TimedOut)
    seen.outcome.detail = "since asked:" + describe(events_, from);
  return seen.outcome;
}

// The load must finish at the address asked for. A redirect that ends elsewhere does not match,
// and the outcome is a timeout.
LoadOutcome load_uri(WebKitWebView* view, const std::string& uri) {
  LoadWatch watch(view);
  return watch.run_to_load([&] { webkit_web_view_load_uri(view, uri.c_str()); },
                           [&](const std::string& loaded) { return same_address(loaded, uri); });
}

// WebKit reports the base address as the page's address, so that is the one awaited.
testing::AssertionResult load_html(WebKitWebView* view, const std::string& html,
                                   const std::string& base_uri) {
  LoadWatch watch(view);
  return watch
      .run_to_load([&] { webkit_web_view_load_html(view, html.c_str(), base_uri.c_str()); },
                   [&](const std::string& loaded) { return same_address(loaded, base_uri); })
      .as_assertion();
}

bool wait_for_opening_page(WebKitWebView* view, std::chrono::milliseconds timeout) {
  // Before its first load has begun a view is not loading either, but it
  // has no main resource yet.
  return wait_until(
      [&] { return webkit_web_view_get_main_resource(view) && !webkit_web_view_is_loading(view); },
      timeout);
}

// No shell is involved, so an argument may contain spaces. Gives nullopt if the script cannot
// start or exits with an error; an empty string means it succeeded without output.
std::optional<std::string> desktop(const std::vector<std::string>& args) {
  // Borrows the strings of `args`, which outlive the synchronous call.
  std::vector<const char*> argv{PLOTVANE_SOURCE_DIR "/tests/display/desktop"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  char* out = nullptr;
  int status = -1;
  platform::GErrorOut error;
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                   nullptr, &out, nullptr, &status, error.out());
  std::string text = out ? out : "";
  g_free(out);
  if (!spawned || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Finds the window by title, so among windows with the same title the first one listed wins:
// "12\n15" gives "12". Returns an empty id for an untitled window or one not listed in time.
std::string desktop_id(GtkWindow* window) {
  const char* title = gtk_window_get_title(window);
  if (!title) return {};
  std::string id;
  // The desktop has no event to wait on here: ask again while the loop runs.
  wait_until([&] {
    auto found = desktop({"windows", title});
    if (found && !found->empty()) id = found->substr(0, found->find('\n'));
    return !id.empty();
  });
  return id;
}

bool focus_for_keys(GtkWindow* window) {
  gtk_window_present(window);
  // A desktop that cannot be asked by name (mutter) focuses the window it
  // maps or that asks, as nothing else of the user's is in front.
  if (desktop({"can", "name-windows"}) != "yes")
    return wait_until([&] { return gtk_window_is_active(window); });
  const std::string id = desktop_id(window);
  if (id.empty() || !desktop({"focus", id})) return false;
  // The script's success is not enough. Keys sent before GTK itself sees the window as active
  // could go elsewhere.
  return wait_until([&] { return gtk_window_is_active(window); });
}

// True means the script accepted the chords, not that the application has handled them; a test
// still has to wait for the effect.
bool press_keys(const std::vector<std::string>& chords) {
  std::vector<std::string> args{"key"};
  args.insert(args.end(), chords.begin(), chords.end());
  return desktop(args).has_value();
}

bool type_text(const std::string& text) { return desktop({"type", text}).has_value(); }

namespace {

// The desktop's id of the window that shows (x, y) of `widget`, and that
// point on the window's surface; the failure otherwise.
struct SurfacePoint {
  std::string id;
  int x = 0;
  int y = 0;
};

// Fills `out` completely only on success.
testing::AssertionResult surface_point(GtkWidget* widget, double x, double y, SurfacePoint& out) {
  // From the widget to its surface, and through popups (menus) to the
  // window's surface, which the desktop knows.
  GtkNative* native = gtk_widget_get_native(widget);
  if (!native) return testing::AssertionFailure() << "the widget is not in a window";
  graphene_point_t in_widget;
  graphene_point_t in_native;
  graphene_point_init(&in_widget, static_cast<float>(x), static_cast<float>(y));
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in_widget, &in_native))
    return testing::AssertionFailure() << "the widget is not in a window";
  double surface_x = in_native.x;
  double surface_y = in_native.y;
  // Each round moves the point from a popup to its parent's surface. Take x = 10 in a popup with
  // shift 4, placed at 100 on a window with shift 20: 10 + 4 + 100 - 20 = 94, and the next round
  // adds the window's 20 back, giving 114.
  while (true) {
    // The surface may be larger than the widget tree (a client-side shadow).
    double shift_x = 0;
    double shift_y = 0;
    gtk_native_get_surface_transform(native, &shift_x, &shift_y);
    surface_x += shift_x;
    surface_y += shift_y;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!GDK_IS_POPUP(surface)) break;
    surface_x += gdk_popup_get_position_x(GDK_POPUP(surface));
    surface_y += gdk_popup_get_position_y(GDK_POPUP(surface));
    // Starts from the popup's parent, because a popup is its own native and asking it again would
    // never leave it.
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(native));
    native = parent ? gtk_widget_get_native(parent) : nullptr;
    if (!native) return testing::AssertionFailure() << "a popup without a window";
    // The popup's position is relative to its parent's surface, shadow included.
    gtk_native_get_surface_transform(native, &shift_x, &shift_y);
    surface_x -= shift_x;
    surface_y -= shift_y;
  }
  if (!GTK_IS_WINDOW(native)) return testing::AssertionFailure() << "not in a window";
  out.id = desktop_id(GTK_WINDOW(native));
  if (out.id.empty()) return testing::AssertionFailure() << "the desktop does not show the window";
  // Drops the fraction, so 94.7 becomes 94, the pixel that contains the point.
  out.x = static_cast<int>(surface_x);
  out.y = static_cast<int>(surface_y);
  return testing::AssertionSuccess();
}

// Assumes the widget is already laid out; both callers wait for a drawn frame first.
testing::AssertionResult click_at(GtkWidget* widget, double x, double y, int button) {
  SurfacePoint at;
  if (auto found = surface_point(widget, x, y, at); !found) return found;
  if (!desktop(
          {"click", at.id, std::to_string(at.x), std::to_string(at.y), std::to_string(button)}))
    return testing::AssertionFailure() << "the desktop did not click";
  return testing::AssertionSuccess();
}

}  // namespace

bool wait_until_drawn(GtkWidget* widget) {
  // A tick comes before the frame's layout; its frame clock ticks again
  // only once the compositor has taken the frame before (on Wayland, its
  // frame callback), so the third tick follows a frame laid out and drawn
  // after the call, which the desktop has.
  int ticks = 0;
  const guint id = gtk_widget_add_tick_callback(
      widget,
      [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks, nullptr);
  const bool drawn = wait_until([&] { return ticks >= 3; });
  // Needed after a timeout as well, since the callback writes to the local `ticks`.
  gtk_widget_remove_tick_callback(widget, id);
  return drawn;
}

testing::AssertionResult click_widget(GtkWidget* widget, double x, double y, int button) {
  if (!wait_until_drawn(widget))
    return testing::AssertionFailure() << "the widget's window was never drawn";
  return click_at(widget, x, y, button);
}

testing::AssertionResult click_middle(GtkWidget* widget, int button) {
  if (!wait_until_drawn(widget))
    return testing::AssertionFailure() << "the widget's window was never drawn";
  // The size is read only after drawing. Before layout it is 0, and the click would land on the
  // corner.
  return click_at(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0,
                  button);
}

// Does not wait for a drawn frame as the clicks do, so the widget must be laid out before the
// call.
testing::AssertionResult wheel_over_widget(GtkWidget* widget, double x, double y,
                                           const std::string& direction,
                                           const std::string& modifier) {
  SurfacePoint at;
  if (auto found = surface_point(widget, x, y, at); !found) return found;
  std::vector<std::string> args{"wheel", at.id, std::to_string(at.x), std::to_string(at.y),
                                direction};
  // Left out when empty, or the script would receive an empty extra argument.
  if (!modifier.empty()) args.push_back(modifier);
  if (!desktop(args)) return testing::AssertionFailure() << "the desktop did not turn the wheel";
  return testing::AssertionSuccess();
}

// Searches depth first, starting with the root itself, and returns the first match or null. A
// widget without a name of its own reports its class name, so "GtkButton" finds the first unnamed
// button.
GtkWidget* find_named(GtkWidget* root, const char* name) {
  if (!root) return nullptr;
  if (g_strcmp0(gtk_widget_get_name(root), name) == 0) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_named(child, name)) return found;
  return nullptr;
}

}  // namespace display_test
