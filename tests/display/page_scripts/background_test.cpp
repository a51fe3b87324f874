// A live page keeps running out of sight: minimised, or covered by another
// window, its 1 s timer still fires and its WebSocket ticks still come (no
// timers held to once a minute, no feed held until the window is seen). A
// covered window's page stays visible where the compositor does not say
// otherwise.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "addresses.h"
#include "page_driver.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::Json;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

// 20 ticks a second; "ticks" reports every 50 ticks, "second" each second.
const std::string Live = "/alerts?every=1000000&rate=20";

Json counts(ShellSession& s) {
  const Json state = Json::parse(s.page.json("window.__alerts"), nullptr, false);
  return state.is_object() ? state : Json{{"ticks", 0}, {"timers", 0}};
}

bool minimised(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

bool suspended(GtkWindow* window) {
#if GTK_CHECK_VERSION(4, 12, 0)
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_SUSPENDED);
#else
  (void)window;
  return false;  // GTK before 4.12 has no word for it
#endif
}

// Whether the window is on some output: a compositor may take a covered
// window off every output, which the engine takes for a hidden page too.
class OnOutputs {
 public:
  explicit OnOutputs(GtkWindow* window) : surface_(gtk_native_get_surface(GTK_NATIVE(window))) {
    entered_ = g_signal_connect(surface_, "enter-monitor", G_CALLBACK(on_enter), &count_);
    left_ = g_signal_connect(surface_, "leave-monitor", G_CALLBACK(on_leave), &count_);
  }
  ~OnOutputs() {
    g_signal_handler_disconnect(surface_, entered_);
    g_signal_handler_disconnect(surface_, left_);
  }
  OnOutputs(const OnOutputs&) = delete;
  OnOutputs& operator=(const OnOutputs&) = delete;
  bool none() const { return count_ <= 0; }

 private:
  static void on_enter(GdkSurface*, GdkMonitor*, gpointer count) { ++*static_cast<int*>(count); }
  static void on_leave(GdkSurface*, GdkMonitor*, gpointer count) { --*static_cast<int*>(count); }
  GdkSurface* surface_;
  gulong entered_ = 0;
  gulong left_ = 0;
  int count_ = 1;  // the one it is shown on
};

// While the page is out of sight its timer fires three more times and 100
// more ticks come. A timer held to once a minute needs two minutes for
// that, and a feed held back until the window is seen again never gets
// there: the bound is for a loaded machine, far from both.
void expect_running(ShellSession& s, GtkWindow* window,
                    const std::function<std::string()>& visibility) {
  constexpr auto Bound = std::chrono::seconds(60);
  const Json before = counts(s);
  const int ticks = before["ticks"];
  const int timers = before["timers"];
  const long since = s.stand_in.last_seq();
  EXPECT_TRUE(s.stand_in.wait_for(
      since, {{"kind", "report"}, {"event", "second"}, {"timers", timers + 3}}, Bound))
      << "timers held: " << counts(s).dump() << " after " << before.dump();
  EXPECT_TRUE(s.stand_in.wait_for(
      since, {{"kind", "report"}, {"event", "ticks"}, {"ticks", (ticks / 50 + 2) * 50}}, Bound))
      << "ticks held: " << counts(s).dump() << " after " << before.dump();
  std::string seen;
  EXPECT_TRUE(wait_until([&] {
    seen = s.page.json("document.visibilityState");
    return seen == Json(visibility()).dump();
  })) << seen
      << ", the window's state "
      << gdk_toplevel_get_state(GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(window))));
}

void with_live_page(const std::function<void(ShellSession&, GtkWindow*)>& body) {
  with_shell([&](ShellSession& s) {
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.load(service(Live)));
    ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "ticks"}}));
    GtkWindow* window = s.app.window("main")->gtk_window();
    ASSERT_TRUE(window);
    body(s, window);
  });
}

TEST(Background, AMinimisedWindowKeepsItsTimersAndTicks) {
  if (display_test::desktop({"can", "tell-minimised"}) != "yes")
    GTEST_SKIP() << "the desktop never says that a window is minimised (Wayland)";
  with_live_page([](ShellSession& s, GtkWindow* window) {
    gtk_window_minimize(window);
    ASSERT_TRUE(wait_until([&] { return minimised(window); }));
    // The engine knows: the page is hidden, and still runs.
    EXPECT_TRUE(
        wait_until([&] { return s.page.json("document.visibilityState") == "\"hidden\""; }));
    expect_running(s, window, [] { return "hidden"; });
    EXPECT_TRUE(minimised(window));
  });
}

TEST(Background, ACoveredWindowKeepsItsTimersAndTicks) {
  with_live_page([](ShellSession& s, GtkWindow* window) {
    const OnOutputs outputs(window);
    // Another window over the whole screen, the shell's behind it.
    GtkWidget* cover = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(cover), "Cover");
    gtk_window_fullscreen(GTK_WINDOW(cover));
    gtk_window_present(GTK_WINDOW(cover));
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(cover)); }));
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_fullscreen(GTK_WINDOW(cover)); }));
    EXPECT_FALSE(gtk_window_is_active(window));
    // Visible, unless the compositor tells the window it is out of sight:
    // suspended, or on no output.
    expect_running(s, window,
                   [&] { return suspended(window) || outputs.none() ? "hidden" : "visible"; });
    EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(cover)));
    gtk_window_destroy(GTK_WINDOW(cover));
  });
}

}  // namespace
