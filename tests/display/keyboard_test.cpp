// The window with the keyboard alone: where Tab goes in the shell's own
// pages and the back-to-chart button, and the focus rings drawn there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/build_config.h"
#include "focus_ring.h"
#include "platform/window/unresponsive_notice.h"
#include "platform/window/window.h"
#include "shell_fixture.h"
#include "web_view_shot.h"

namespace {

using display_test::expect_ring;
using display_test::focus_for_keys;
using display_test::load_html;
using display_test::load_uri;
using display_test::press_keys;
using display_test::Rect;
using display_test::run_js;
using display_test::run_shell;
using display_test::Shot;
using display_test::snapshot;
using display_test::wait_until;
using display_test::widget_shot;

const std::string Local = std::string(config::LocalAssetScheme) + "://localhost";

// The focused element's box in CSS pixels, and its text, or nothing.
std::optional<std::pair<Rect, std::string>> focused(WebKitWebView* view) {
  const std::string text =
      run_js(view,
             "const e = document.activeElement;"
             " if (!e || e === document.body) return '';"
             " const r = e.getBoundingClientRect();"
             " return [r.left, r.top, r.width, r.height, e.textContent].join('|')");
  if (text.empty() || text.starts_with("exception")) return std::nullopt;
  Rect r;
  char label[256] = {};
  if (std::sscanf(text.c_str(), "%lf|%lf|%lf|%lf|%255[^\n]", &r.left, &r.top, &r.width, &r.height,
                  label) < 4)
    return std::nullopt;
  return std::make_pair(r, std::string(label));
}

// Tabs through `controls` controls from the page's start; those whose
// text is in `ours`, the shell's, must show a ring. Gives their texts in
// Tab order.
std::vector<std::string> tab_through(GtkWindow* window, WebKitWebView* view, int controls,
                                     const std::set<std::string>& ours) {
  std::vector<std::string> order;
  EXPECT_TRUE(focus_for_keys(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(view));
  run_js(view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
  const Shot plain = snapshot(view);
  for (int i = 0; i < controls; ++i) {
    std::string previous = order.empty() ? "" : order.back();
    EXPECT_TRUE(press_keys({"Tab"}));
    std::optional<std::pair<Rect, std::string>> now;
    const bool moved = wait_until([&] {
      now = focused(view);
      return now && (order.empty() || now->second != previous);
    });
    if (!moved) {
      ADD_FAILURE() << "Tab did not move on from " << previous;
      break;
    }
    order.push_back(now->second);
    run_js(view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
    const Shot ringed = snapshot(view);
    if (ours.contains(now->second)) expect_ring(plain, ringed, now->first, scale, now->second);
  }
  return order;
}

TEST(Keyboard, TabReachesEachControlOfTheShellsPagesWithAFocusRing) {
  run_shell([](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(display_test::wait_for_opening_page(view));
    struct Case {
      std::string page;
      std::vector<std::string> controls;
    };
    const Case cases[] = {
        {"/error.html?what=offline", {"Try again"}},
        {"/waiting.html", {"Open the browser again", "Sign in here instead", "Cancel"}},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(load_uri(view, Local + c.page).finished()) << c.page;
      const int controls = static_cast<int>(c.controls.size());
      EXPECT_EQ(tab_through(window, view, controls, {c.controls.begin(), c.controls.end()}),
                c.controls)
          << c.page;
    }
  });
}

// What has the keyboard focus: the text of the page's focused control, ""
// for the page itself with none, or the GTK widget's name. A page that does
// not answer is never asked (ask_page false): "" is then the view itself.
std::string focus_now(GtkWindow* window, WebKitWebView* view, bool ask_page) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus != GTK_WIDGET(view))
    return focus ? std::string("gtk:") + gtk_widget_get_name(focus) : "gtk:none";
  if (!ask_page) return "";
  auto control = focused(view);
  return control ? control->second : "";
}

// Presses each key and waits until the focus is where the case says.
void expect_focus_path(GtkWindow* window, WebKitWebView* view,
                       const std::vector<std::pair<std::string, std::string>>& path,
                       bool ask_page = true) {
  for (const auto& step : path) {
    const std::string& key = step.first;
    const std::string& where = step.second;
    ASSERT_TRUE(press_keys({key}));
    EXPECT_TRUE(wait_until([&] { return focus_now(window, view, ask_page) == where; }))
        << "after " << key << " the focus is on " << focus_now(window, view, ask_page) << ", not "
        << where;
  }
}

// The button is the body's last element: last in the page's Tab order,
// and first going back from the page's start.
TEST(Keyboard, TheBackToChartButtonIsReachedBothWaysWithItsRingOnLightAndDarkPages) {
  run_shell([](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(display_test::wait_for_opening_page(view));
    const std::string back = "\u2190 Back to chart";
    for (const char* background : {"#ffffff", "#0b0e14"}) {
      const std::string page = std::string(R"(<!doctype html><body style="background:)") +
                               background +
                               R"("><p style="margin-top:120px"><a href="#x">First link</a></p>)";
      ASSERT_TRUE(load_html(view, page, std::string(config::ServiceOrigin) + "/about"));
      ASSERT_TRUE(wait_until([&] {
        return run_js(view, "return !!document.getElementById('pv-shell-back')") == "true";
      }));
      // The page's own link keeps the ring the page gives it.
      EXPECT_EQ(tab_through(window, view, 2, {back}),
                (std::vector<std::string>{"First link", back}))
          << background;
      expect_focus_path(window, view,
                        {{"Tab", ""},
                         {"Tab", "First link"},
                         {"shift+Tab", ""},
                         {"shift+Tab", back},
                         {"shift+Tab", "First link"}});
    }
  });
}

TEST(Keyboard, TabAndShiftTabLeaveThePageAndComeBackToIt) {
  run_shell([](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(display_test::wait_for_opening_page(view));
    ASSERT_TRUE(load_uri(view, Local + "/waiting.html").finished());
    ASSERT_TRUE(focus_for_keys(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    // Past either end the page keeps the focus with no control in it, and
    // the next key takes the control at that end.
    expect_focus_path(window, view,
                      {{"Tab", "Open the browser again"},
                       {"Tab", "Sign in here instead"},
                       {"Tab", "Cancel"},
                       {"Tab", ""},
                       {"Tab", "Open the browser again"},
                       {"shift+Tab", ""},
                       {"shift+Tab", "Cancel"},
                       {"F6", "Cancel"}});
  });
}

using display_test::find_named;

TEST(Keyboard, TheUnresponsiveNoticeIsReachedByTabAndF6AndUsedByKeys) {
  run_shell([](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(display_test::wait_for_opening_page(view));
    ASSERT_TRUE(focus_for_keys(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GtkWidget* notice = find_named(GTK_WIDGET(window), platform::UnresponsiveNoticeName);
    ASSERT_TRUE(notice);
    webkit_web_view_evaluate_javascript(view, "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    // A key the page cannot answer is what the engine times.
    ASSERT_TRUE(press_keys({"a"}));
    ASSERT_TRUE(wait_until([&] {
      return gtk_revealer_get_child_revealed(GTK_REVEALER(notice)) &&
             gtk_revealer_get_reveal_child(GTK_REVEALER(notice));
    }));
    GtkWidget* bar = gtk_revealer_get_child(GTK_REVEALER(notice));
    Shot plain = widget_shot(bar);

    const std::string wait = std::string("gtk:") + platform::UnresponsiveWaitName;
    const std::string reload = std::string("gtk:") + platform::UnresponsiveReloadName;
    // The stuck page would swallow the keys: Tab goes round the notice alone.
    expect_focus_path(window, view, {{"Tab", wait}}, false);
    GtkWidget* wait_button = gtk_window_get_focus(window);
    graphene_rect_t box;
    ASSERT_TRUE(gtk_widget_compute_bounds(wait_button, bar, &box));
    // Drawn a frame or so after the focus moved.
    Shot ringed;
    EXPECT_TRUE(wait_until([&] {
      ringed = widget_shot(bar);
      return ringed.pixels != plain.pixels;
    }));
    expect_ring(plain, ringed, Rect{box.origin.x, box.origin.y, box.size.width, box.size.height}, 1,
                wait);
    expect_focus_path(window, view,
                      {{"Tab", reload},
                       {"Tab", wait},
                       {"shift+Tab", reload},
                       {"F6", ""},
                       {"F6", wait},
                       {"Tab", reload}},
                      false);
    display_test::LoadWatch loads(view);
    EXPECT_TRUE(loads
                    .run_to_load([] { ASSERT_TRUE(press_keys({"Return"})); },
                                 [](const std::string&) { return true; })
                    .ended());
    EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(notice); }));
    EXPECT_EQ(run_js(view, "return 1 + 1"), "2");
  });
}

}  // namespace
