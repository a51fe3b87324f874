// The record of what the main window shows, in the real window: a load the
// shell asks for moves it only once that page commits, even on the shown
// page's origin, where the engine's early address looks like the page's
// own same-document move.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "addresses.h"
#include "decisions.h"
#include "page_driver.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::HoldResponseOf;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

TEST(ShownRecord, TheShellsOwnLoadMovesItOnlyOnItsCommit) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    auto window = s.app.window("main");
    ASSERT_TRUE(window);
    const std::string pricing = service("/pricing");
    HoldResponseOf hold(s.page.view(), pricing);
    ASSERT_TRUE(window->navigate(pricing));
    EXPECT_EQ(window->requested_uri(), pricing);
    EXPECT_EQ(window->shown(), service("/about")) << "moved by the request";
    ASSERT_TRUE(wait_until([&] { return hold.holding(); })) << "the load never started";
    EXPECT_EQ(window->shown(), service("/about")) << "moved before the commit";
    hold.release();
    EXPECT_TRUE(wait_until([&] { return window->shown() == pricing; })) << window->shown();
    // Committed: the page's own moves count again.
    s.page.json("history.pushState(null, '', '/pricing?pushed=1'), 1");
    EXPECT_TRUE(wait_until([&] { return window->shown() == service("/pricing?pushed=1"); }))
        << window->shown();
  });
}

}  // namespace
