// A page that moves its address without end (location.hash in a loop, from
// a timer) is stopped before it freezes the window, and the window says so;
// a single-page application's own bursts of moves are left alone.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "addresses.h"
#include "failure_driver.h"
#include "main/recovery.h"
#include "page_driver.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::error_page;
using display_test::evil;
using display_test::run_js;
using display_test::ShellSession;
using display_test::with_shell;

TEST(AddressFlood, APageMovingItsAddressWithoutEndIsStopped) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(evil("/about")));
    ASSERT_TRUE(s.page.run_to_load(
        [&] {
          s.page.json(
              "setInterval(function () { for (var i = 0; i < 200; i++)"
              " location.hash = 'h' + Math.random(); }, 1)");
        },
        error_page("stopped")));
    EXPECT_EQ(s.app.window("main")->shown(), app::error_page_address(app::Trouble::Stopped));
  });
}

TEST(AddressFlood, ASinglePageApplicationsBurstsAreLeftAlone) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(evil("/about")));
    // A router that rewrites the address many times in one go, then moves
    // its fragment at each frame of a two-second drag. (The engine itself
    // refuses history.pushState and replaceState past 100 in 10 s.)
    EXPECT_EQ(run_js(s.page.view(), R"js(
      for (var i = 0; i < 50; i++) history.replaceState(null, '', '/about?burst=' + i);
      return await new Promise(function (done) {
        var n = 0;
        var timer = setInterval(function () {
          location.hash = 'at' + n;
          if (++n === 120) { clearInterval(timer); done(location.href); }
        }, 16);
      });)js"),
              evil("/about?burst=49#at119"));
    EXPECT_EQ(s.app.window("main")->shown(), evil("/about?burst=49#at119"));
  });
}

}  // namespace
