// The error page's commands in the real main window: taken only once the
// error page has come in, never from the page it replaces while that page
// is still on screen, whether the error page is still loading or the page
// has stopped its load.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "addresses.h"
#include "config/build_config.h"
#include "decisions.h"
#include "failure_driver.h"
#include "main/recovery.h"
#include "page_driver.h"
#include "shell_fixture.h"

namespace {

using display_test::DecisionLog;
using display_test::error_page;
using display_test::HoldResponseOf;
using display_test::Json;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

const std::string Offline = app::error_page_address(app::Trouble::Offline);
// A service host whose connections the stand-in cuts during the handshake:
// a network failure, so the error page offers "Try again" for it.
const std::string Cut = "other." + std::string(config::ServiceHost);

std::string command(const std::string& path) {
  return "https://" + std::string(config::ShellCommandHost) + path;
}

// The page on screen sends the window to the host whose handshakes are cut;
// the offline error page's load starts and is held before it commits.
void fail_and_hold(ShellSession& s, HoldResponseOf& hold) {
  ASSERT_TRUE(s.stand_in.cut_handshakes_with(Cut));
  s.page.json("location.href = " + script_string("https://" + Cut + "/pricing"));
  ASSERT_TRUE(wait_until([&] { return hold.holding(); })) << "the error page never loaded";
}

// The page on screen follows a link to `uri`, and the shell has decided it.
void follow(ShellSession& s, const std::string& uri) {
  DecisionLog log;
  s.page.json("location.href = " + script_string(uri));
  EXPECT_TRUE(wait_until([&] { return log.saw(uri); })) << uri << " was never decided";
  display_test::run_pending();
}

// While the error page loads, the service page it replaces is still on
// screen and live: its forged "Back to Chart" is a link like any other.
TEST(ErrorPageCommands, AForgedCommandWhileTheErrorPageLoadsIsRefused) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    HoldResponseOf hold(s.page.view(), Offline);
    fail_and_hold(s, hold);
    const long since = s.stand_in.last_seq();
    follow(s, command("/chart"));
    hold.release();
    ASSERT_TRUE(wait_until([&] {
      return s.page.uri() == Offline && !webkit_web_view_is_loading(s.page.view());
    })) << "the error page did not come in: "
        << s.page.uri();
    EXPECT_FALSE(s.stand_in.find(since, {{"kind", "request"}, {"path", "/chart"}}))
        << "the forged command loaded the chart";
  });
}

// The page stops the error page's load. WebKit loads the error page in a
// web process of its own, which the page's window.stop() does not reach;
// the hold keeps it from coming in, as a stop that reached it would. The
// page stays on screen, and its forged "Try again" reloads nothing.
TEST(ErrorPageCommands, APageThatStopsTheErrorPageGetsNoRetries) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    HoldResponseOf hold(s.page.view(), Offline);
    fail_and_hold(s, hold);
    EXPECT_EQ(s.page.json("(window.stop(), location.href)"), Json(service("/about")).dump());
    const long since = s.stand_in.last_seq();
    for (int retry = 0; retry < 3; ++retry) {
      follow(s, command("/retry"));
      // A reload would have been asked for by now: the engine's address is its own at once.
      EXPECT_EQ(s.page.uri(), Offline) << "retry " << retry << " reloaded";
    }
    // The error page's load stopped for good leaves the page as it was.
    webkit_web_view_stop_loading(s.page.view());
    hold.release();
    follow(s, command("/retry"));
    EXPECT_EQ(s.page.json("location.href"), Json(service("/about")).dump());

    // Counted at the stand-in: no tunnel to the failing host before one to
    // another host, asked for now.
    const std::string later = "later." + std::string(config::ServiceHost);
    ASSERT_TRUE(s.stand_in.cut_handshakes_with(later));
    ASSERT_TRUE(s.page.run_to_load(
        [&] { webkit_web_view_load_uri(s.page.view(), ("https://" + later + "/").c_str()); },
        error_page("offline")));
    ASSERT_TRUE(s.stand_in.find(since, {{"kind", "tunnel"}, {"host", later}}));
    EXPECT_FALSE(s.stand_in.find(since, {{"kind", "tunnel"}, {"host", Cut}}))
        << "the forged commands reloaded the failing page";
  });
}

}  // namespace
