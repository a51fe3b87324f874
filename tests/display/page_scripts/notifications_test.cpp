// The service's web notifications reach a real notification server (dunst
// on the test's own session bus) as the application's; other pages and
// frames are denied; a click on the bubble brings the window forward.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "addresses.h"
#include "config/build_config.h"
#include "notification_server.h"
#include "page_driver.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::BusEvent;
using display_test::escaped;
using display_test::evil;
using display_test::Json;
using display_test::NotificationServer;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

// Runs the shell with dunst already on the bus, as on a desktop.
void with_server(const std::function<void(ShellSession&, NotificationServer&)>& body) {
  auto server = NotificationServer::start();
  ASSERT_TRUE(server);
  with_shell([&](ShellSession& s) { body(s, *server); });
}

bool wayland() { return std::getenv("WAYLAND_DISPLAY") && !std::getenv("DISPLAY"); }

// The whole screen, when PLOTVANE_SCREENSHOT_DIR names a folder to keep it in.
void keep_screenshot(const std::string& name) {
  const char* folder = std::getenv("PLOTVANE_SCREENSHOT_DIR");
  if (!folder || !*folder) return;
  const char* backend = wayland() ? "wayland" : "x11";
  EXPECT_TRUE(
      display_test::desktop({"screen", std::string(folder) + "/" + name + "-" + backend + ".png"}));
}

TEST(Notifications, AServicePageShowsThemAsTheApplicationsOwnInPlainText) {
  with_server([](ShellSession& s, NotificationServer& server) {
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.load(service("/about")));
    // Granted before any script of the page has run, without a prompt.
    EXPECT_TRUE(s.stand_in.wait_for(since, {{"kind", "report"},
                                            {"event", "script"},
                                            {"path", "/about"},
                                            {"notification", "granted"}}));
    s.page.json(
        "(window.alert1 = new Notification('<b>BTC</b> & co', "
        "{body: 'crossed <i>100</i> & up', tag: 'btc'}), 1)");
    auto shown = server.wait_for("Notify");
    ASSERT_TRUE(shown);
    const BusEvent& call = shown->front();
    EXPECT_EQ(call.summary, "<b>BTC</b> & co");  // the summary is never markup
    // dunst reads bodies as markup: the page's text arrives escaped.
    EXPECT_EQ(call.body, "crossed &lt;i&gt;100&lt;/i&gt; &amp; up");
    EXPECT_EQ(call.app_name, std::string(config::ProductName));
    EXPECT_EQ(call.image_path, std::string(config::ApplicationId));
    EXPECT_EQ(call.desktop_entry, std::string(config::ApplicationId));
    EXPECT_EQ(server.held(), 1u);
    keep_screenshot("notification");

    // The same tag replaces it; close() withdraws it.
    s.page.json("(window.alert2 = new Notification('ETH', {body: 'second', tag: 'btc'}), 1)");
    auto replaced = server.wait_for("Notify", 2);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->back().id, 0u);
    EXPECT_EQ(replaced->back().summary, "ETH");
    EXPECT_EQ(server.held(), 1u);
    keep_screenshot("replaced");
    s.page.json("(window.alert2.close(), 1)");
    auto closed = server.wait_for("NotificationClosed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(server.held(), 0u);
  });
}

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), -1));
}

// A title of 10,004 characters behind a right-to-left override, and a
// body of 100,000 with a few hundred lines and isolates in it.
TEST(Notifications, TitleAndBodyReachTheDesktopCutAndInTheOrderWritten) {
  with_server([](ShellSession& s, NotificationServer& server) {
    ASSERT_TRUE(s.page.load(service("/about")));
    s.page.json(
        "(new Notification('\\u202egnp.exe' + 't'.repeat(10004),"
        " {body: '\\u2067' + 'line\\n'.repeat(400) + 'b'.repeat(100000)}), 1)");
    auto shown = server.wait_for("Notify");
    ASSERT_TRUE(shown);
    const BusEvent& call = shown->front();
    EXPECT_TRUE(call.summary.starts_with("gnp.exett")) << call.summary.substr(0, 40);
    EXPECT_EQ(characters(call.summary), 100u);
    EXPECT_TRUE(call.summary.ends_with("t\u2026"));
    EXPECT_TRUE(call.body.starts_with("line\nline\n")) << call.body.substr(0, 40);
    EXPECT_EQ(characters(call.body), 300u);
    EXPECT_LE(std::count(call.body.begin(), call.body.end(), '\n'), 4);
    for (const gunichar c : {0x202e, 0x2067}) {
      char encoded[6] = {};
      const std::string control(encoded, static_cast<std::size_t>(g_unichar_to_utf8(c, encoded)));
      EXPECT_EQ(call.summary.find(control), std::string::npos);
      EXPECT_EQ(call.body.find(control), std::string::npos);
    }
    keep_screenshot("long");
  });
}

TEST(Notifications, TheWindowTakesItsOwnAlongWhenItCloses) {
  auto server = NotificationServer::start();
  ASSERT_TRUE(server);
  with_shell([&](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    s.page.json("(window.kept = new Notification('still there?'), 1)");
    ASSERT_TRUE(server->wait_for("Notify"));
    // GLib can withdraw only what the server has answered. held() asks over
    // the shell's own connection (the process's shared session bus), so the
    // server's answer to the shell is in before held()'s, and is handled
    // with the work pending on the main loop.
    EXPECT_EQ(server->held(), 1u);
    display_test::run_pending();
  });
  // The shell has ended, its window with it.
  EXPECT_TRUE(server->wait_for("CloseNotification"));
  EXPECT_TRUE(server->wait_for("NotificationClosed"));
  EXPECT_EQ(server->held(), 0u);
}

TEST(Notifications, ForeignPagesAndFramesAreDeniedWithoutAPrompt) {
  // Asks, then tries anyway; reports what it was told.
  const std::string attempt =
      "(Notification.requestPermission().then(function (answer) {"
      " try { new Notification('foreign'); } catch (e) {}"
      " window.__standinReport('asked', {answer: answer, permission: Notification.permission});"
      " }), Notification.permission)";
  const std::string page = "/eval?js=" + escaped(attempt);
  struct Case {
    const char* what;
    std::string address;
  };
  const Case cases[] = {
      {"a foreign top page", evil(page)},
      {"a foreign frame in a service page", service("/frame?src=" + escaped(evil(page)))},
  };
  with_server([&](ShellSession& s, NotificationServer& server) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(c.address));
      auto asked = s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "asked"}});
      ASSERT_TRUE(asked);
      EXPECT_EQ((*asked)["host"], "evil.example");
      EXPECT_EQ((*asked)["answer"], "denied");
      EXPECT_NE((*asked)["permission"], "granted");
    }
    // A service page's notification comes after the foreign attempts: it
    // is the only one the server ever got.
    ASSERT_TRUE(s.page.load(service("/about")));
    s.page.json("(new Notification('after'), 1)");
    auto shown = server.wait_for("Notify");
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(shown->front().summary, "after");
  });
}

// Moves the focus to another window, shows a notification from the page,
// runs `meanwhile`, then clicks the bubble as a user would; the window must
// come forward.
void click_from_elsewhere(ShellSession& s, NotificationServer& server,
                          const std::function<void()>& meanwhile) {
  GtkWindow* window = s.app.window("main")->gtk_window();
  ASSERT_FALSE(display_test::desktop_id(window).empty());
  auto away = display_test::desktop({"away"});
  ASSERT_TRUE(away);
  // The window the desktop moved the focus to, on X, is ours to end.
  struct EndAfter {
    pid_t pid;
    ~EndAfter() {
      if (pid > 0) kill(pid, SIGTERM);
    }
  };
  const EndAfter other{away->empty() ? 0 : static_cast<pid_t>(std::stol(*away))};
  ASSERT_TRUE(wait_until([&] { return !gtk_window_is_active(window); }));
  s.page.json(
      "(() => { const n = new Notification('Click me', {body: 'the chart'});"
      " n.onclick = () => window.__standinReport('notification_click', {title: n.title});"
      " window.keep = n; return 1; })()");
  ASSERT_TRUE(server.wait_for("Notify"));
  meanwhile();
  ASSERT_TRUE(
      display_test::desktop({"click-at", std::to_string(NotificationServer::BubbleLeft + 40),
                             std::to_string(NotificationServer::BubbleTop + 20)}));
  EXPECT_TRUE(server.wait_for("ActionInvoked"));
  // On Wayland only a token from the server lets the compositor focus the
  // window; dunst 1.9 gives none, and sway refuses activation without one.
  if (!wayland()) {
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(window); }));
    EXPECT_EQ(display_test::desktop({"focused"}), std::string(gtk_window_get_title(window)));
  }
}

TEST(Notifications, AClickOnTheBubbleBringsTheWindowForwardAndTellsThePage) {
  with_server([](ShellSession& s, NotificationServer& server) {
    ASSERT_TRUE(s.page.load(service("/about")));
    const long since = s.stand_in.last_seq();
    click_from_elsewhere(s, server, [] {});
    auto clicked =
        s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "notification_click"}});
    ASSERT_TRUE(clicked);
    EXPECT_EQ((*clicked)["title"], "Click me");
    EXPECT_EQ((*clicked)["path"], "/about");
  });
}

// The engine keeps a notification whose page has gone; its click has no
// page left to tell.
TEST(Notifications, AClickAfterThePageHasGoneOnlyBringsTheWindowForward) {
  with_server([](ShellSession& s, NotificationServer& server) {
    ASSERT_TRUE(s.page.load(service("/about")));
    click_from_elsewhere(s, server, [&] { ASSERT_TRUE(s.page.load(service("/pricing"))); });
    EXPECT_EQ(s.page.json("location.pathname"), "\"/pricing\"");
  });
}

TEST(Notifications, AFloodIsCutToAFewASecond) {
  with_server([](ShellSession& s, NotificationServer& server) {
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(s.page.load(service("/about")));
    // Each notification ends shown or closed; the page reports once all
    // 1,000 have, with how long that took.
    s.page.json(
        "(() => { let shown = 0, closed = 0; const start = performance.now();"
        " const settle = () => { if (shown + closed === 1000) window.__standinReport('flood',"
        "   {shown: shown, closed: closed, ms: performance.now() - start}); };"
        " for (let i = 0; i < 1000; ++i) { const n = new Notification('flood ' + i);"
        "   n.onshow = () => { ++shown; settle(); }; n.onclose = () => { ++closed; settle(); }; }"
        " return 1; })()");
    auto flood = s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "flood"}});
    ASSERT_TRUE(flood);
    const int shown = (*flood)["shown"];
    const double seconds = (*flood)["ms"].get<double>() / 1000;
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 5 * (static_cast<int>(std::ceil(seconds)) + 1)) << seconds << " s";
    auto notifies = server.wait_for("Notify", static_cast<std::size_t>(shown));
    ASSERT_TRUE(notifies);
    EXPECT_EQ(notifies->size(), static_cast<std::size_t>(shown));
  });
}

}  // namespace
