// The keys of a web-app window, pressed for real: the Edit keys on a
// page's field, the zoom keys and Ctrl with the wheel, Reload, Back and
// Forward; and the page's own use of a key, which goes first.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

#include "config/build_config.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::focus_for_keys;
using display_test::press_keys;
using display_test::run_js;
using display_test::run_shell;
using display_test::wait_until;

// The page's own handler: takes (prevents) the next `window.take` presses
// of the key named `window.takeKey` with Ctrl, and logs what happened to
// its field's history as "inputType:value".
const char* const PageWithAField = R"(<!doctype html>
<textarea id=t autofocus></textarea>
<script>
  window.take = 0; window.takeKey = ''; window.history_log = [];
  addEventListener('keydown', e => {
    if (e.ctrlKey && e.key === window.takeKey && window.take > 0) {
      window.take--; e.preventDefault(); window.history_log.push('taken');
    }
  });
  document.getElementById('t').addEventListener('input', e => {
    if (e.inputType.startsWith('history')) window.history_log.push(e.inputType + ':' + e.target.value);
  });
</script>)";

struct Page {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

Page open_page_with_a_field(platform::App& app) {
  Page page{app.window("main")->gtk_window(), app.window("main")->web_view()};
  EXPECT_TRUE(display_test::wait_for_opening_page(page.view));
  EXPECT_TRUE(display_test::load_html(page.view, PageWithAField,
                                      std::string(config::ServiceOrigin) + "/notes"));
  EXPECT_TRUE(focus_for_keys(page.window));
  gtk_widget_grab_focus(GTK_WIDGET(page.view));
  run_js(page.view, "document.getElementById('t').focus(); return 'focused'");
  return page;
}

std::string history_log(WebKitWebView* view) {
  return run_js(view, "return window.history_log.join(' | ')");
}

// Each undo and redo below runs after the keys before it have, so a key
// the page took, had it run the field's undo as well, would show in the
// log before the redo does.
TEST(WindowKeys, UndoAndRedoKeysUndoTheFieldsTypingUnlessThePageTakesThem) {
  run_shell([](platform::App& app) {
    const Page page = open_page_with_a_field(app);
    auto value = [&] { return run_js(page.view, "return document.getElementById('t').value"); };
    // Two steps of typing: moving the caret ends the first.
    ASSERT_TRUE(display_test::type_text("plot"));
    ASSERT_TRUE(press_keys({"Home", "End"}));
    ASSERT_TRUE(display_test::type_text("vane"));
    ASSERT_TRUE(wait_until([&] { return value() == "plotvane"; })) << value();

    ASSERT_TRUE(press_keys({"ctrl+z"}));
    EXPECT_TRUE(wait_until([&] { return value() == "plot"; })) << value();
    ASSERT_TRUE(press_keys({"ctrl+shift+z"}));
    EXPECT_TRUE(wait_until([&] { return value() == "plotvane"; })) << value();
    EXPECT_EQ(history_log(page.view), "historyUndo:plot | historyRedo:plotvane");

    run_js(page.view, "window.take = 1; window.takeKey = 'z'; window.history_log = []; return 1");
    ASSERT_TRUE(press_keys({"ctrl+z", "ctrl+z", "ctrl+shift+z"}));
    EXPECT_TRUE(wait_until([&] {
      return history_log(page.view).find("historyRedo") != std::string::npos;
    })) << history_log(page.view);
    EXPECT_EQ(history_log(page.view), "taken | historyUndo:plot | historyRedo:plotvane");
  });
}

// Every change of the view's zoom, in order.
struct ZoomLog {
  explicit ZoomLog(WebKitWebView* view) : view(view) {
    id = g_signal_connect(
        view, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer self) {
          static_cast<ZoomLog*>(self)->levels.push_back(webkit_web_view_get_zoom_level(v));
        }),
        this);
  }
  ~ZoomLog() { g_signal_handler_disconnect(view, id); }
  ZoomLog(const ZoomLog&) = delete;
  ZoomLog& operator=(const ZoomLog&) = delete;
  WebKitWebView* view;
  unsigned long id = 0;
  std::vector<double> levels;
};

TEST(WindowKeys, ZoomKeysAndCtrlWheelStepTheZoomAndActualSizeGoesBack) {
  run_shell([](platform::App& app) {
    const Page page = open_page_with_a_field(app);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(page.view), 1.0);
    ZoomLog zoom(page.view);
    auto wheel = [&](const char* direction, const char* modifier) {
      GtkWidget* widget = GTK_WIDGET(page.view);
      return display_test::wheel_over_widget(widget, gtk_widget_get_width(widget) / 2.0,
                                             gtk_widget_get_height(widget) / 2.0, direction,
                                             modifier);
    };
    struct Step {
      std::function<testing::AssertionResult()> act;
      const char* what;
      double level;  // the zoom after it
    };
    auto keys = [](const char* chord) {
      return [chord] { return testing::AssertionResult(press_keys({chord})); };
    };
    const std::vector<Step> steps{
        {keys("ctrl+plus"), "Ctrl++", 1.1},
        {keys("ctrl+equal"), "Ctrl+=", 1.25},
        {keys("ctrl+minus"), "Ctrl+-", 1.1},
        {keys("ctrl+0"), "Ctrl+0", 1.0},
        {[&] { return wheel("down", "ctrl"); }, "Ctrl and the wheel down", 0.9},
        {[&] { return wheel("up", "ctrl"); }, "Ctrl and the wheel up", 1.0},
        // The wheel alone scrolls: the next notch with Ctrl is one step.
        {[&] { return wheel("up", ""); }, "the wheel alone", 1.0},
        {[&] { return wheel("up", "ctrl"); }, "Ctrl and the wheel up", 1.1},
        // The page takes the first of two presses: one step.
        {[&] {
           run_js(page.view, "window.take = 1; window.takeKey = '-'; return 1");
           return testing::AssertionResult(press_keys({"ctrl+minus", "ctrl+minus"}));
         },
         "Ctrl+- twice, the first taken by the page", 1.0},
        {keys("ctrl+plus"), "Ctrl++", 1.1},
        {keys("ctrl+KP_Add"), "Ctrl and the keypad's +", 1.25},
    };
    std::vector<double> expected;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(step.act());
      const bool changes = expected.empty() ? step.level != 1.0 : step.level != expected.back();
      if (!changes) continue;
      expected.push_back(step.level);
      EXPECT_TRUE(wait_until([&] { return zoom.levels.size() >= expected.size(); }));
    }
    EXPECT_EQ(zoom.levels, expected);
    // The page is laid out for the zoom: at 125%, 1280 px of view make
    // 1024 CSS px.
    const double css_width = std::stod(run_js(page.view, "return String(innerWidth)"));
    EXPECT_NEAR(css_width * 1.25, gtk_widget_get_width(GTK_WIDGET(page.view)), 1.5);
  });
}

// The navigations the engine puts to the window's navigation policy, by
// their kind: every one of them passes here before the policy's handler.
struct Decisions {
  Decisions() {
    hook = g_signal_add_emission_hook(
        g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
        +[](GSignalInvocationHint*, guint, const GValue* values, gpointer self) -> gboolean {
          if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return TRUE;
          auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
          WebKitNavigationAction* action =
              webkit_navigation_policy_decision_get_navigation_action(decision);
          static_cast<Decisions*>(self)->kinds.push_back(
              webkit_navigation_action_get_navigation_type(action));
          return TRUE;
        },
        this, nullptr);
  }
  ~Decisions() {
    g_signal_remove_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), hook);
  }
  Decisions(const Decisions&) = delete;
  Decisions& operator=(const Decisions&) = delete;
  gulong hook = 0;
  std::vector<WebKitNavigationType> kinds;
};

TEST(WindowKeys, ReloadBackAndForwardAreTheEnginesNavigationsPutToThePolicy) {
  run_shell([](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(display_test::wait_for_opening_page(view));
    const std::string local = std::string(config::LocalAssetScheme) + "://localhost";
    const std::string first = local + "/waiting.html";
    const std::string second = local + "/error.html?what=offline";
    ASSERT_TRUE(display_test::load_uri(view, first).finished());
    ASSERT_TRUE(display_test::load_uri(view, second).finished());
    ASSERT_TRUE(focus_for_keys(window));
    gtk_widget_grab_focus(GTK_WIDGET(view));

    display_test::LoadWatch loads(view);
    Decisions decisions;
    struct Case {
      const char* key;
      const std::string& lands_on;
      WebKitNavigationType kind;
    };
    const Case cases[] = {
        {"alt+Left", first, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD},
        {"alt+Right", second, WEBKIT_NAVIGATION_TYPE_BACK_FORWARD},
        {"F5", second, WEBKIT_NAVIGATION_TYPE_RELOAD},
        {"ctrl+r", second, WEBKIT_NAVIGATION_TYPE_RELOAD},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      decisions.kinds.clear();
      EXPECT_TRUE(loads
                      .run_to_load([&] { ASSERT_TRUE(press_keys({c.key})); },
                                   [&](const std::string& uri) {
                                     return display_test::same_address(uri, c.lands_on);
                                   })
                      .finished());
      EXPECT_EQ(decisions.kinds, std::vector<WebKitNavigationType>{c.kind});
    }
  });
}

}  // namespace
