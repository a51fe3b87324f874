// Links of schemes the window cannot show: another program's leave the page
// as it was, with none of the engine's text; the shell's own go where the
// desktop would deliver them.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "addresses.h"
#include "base/guarded.h"
#include "config/build_config.h"
#include "decisions.h"
#include "page_driver.h"
#include "signin/shell.h"

namespace {

using display_test::DecisionLog;
using display_test::Json;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::wait_until;
using display_test::with_shell;

// What the page shows: its address and its text.
Json shown(display_test::PageDriver& page) {
  return Json::parse(page.json("({href: location.href, text: document.body.innerText})"), nullptr,
                     false);
}

// The page itself follows each link; the engine tries it and gives up.
TEST(OtherSchemes, AnotherProgramsLinkLeavesThePageAsItWas) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/about")));
    const Json before = shown(s.page);
    for (const char* link : {"unknown-scheme:anything", "mailto:someone@example.com"}) {
      SCOPED_TRACE(link);
      ASSERT_TRUE(s.page.run_to_load([&] { s.page.json("location.href = " + script_string(link)); },
                                     [](const std::string&) { return true; }));
      EXPECT_EQ(shown(s.page), before);
      EXPECT_EQ(s.page.uri(), service("/about"));
    }
  });
}

// Followed in the window, the sign-in's callback completes the sign-in as
// the desktop's delivery of it does; a link that is no callback does nothing.
TEST(OtherSchemes, TheShellsOwnLinksReachTheSignIn) {
  with_shell([](ShellSession& s) {
    const std::string state = display_test::start_browser_sign_in(s);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(s.page.load(service("/about")));
    const Json before = shown(s.page);

    const std::string stray = std::string(config::DeepLinkScheme) + "://nothing-here";
    DecisionLog log;
    s.page.json("location.href = " + script_string(stray));
    ASSERT_TRUE(wait_until([&] { return log.saw(stray); })) << "never decided";
    display_test::run_pending();
    EXPECT_EQ(shown(s.page), before);
    EXPECT_TRUE(s.app.state<base::Guarded<signin::Shell>>().lock()->pending.has_value());

    const std::string callback = std::string(config::DeepLinkScheme) +
                                 "://auth?code=" + std::string(48, 'c') + "&state=" + state;
    ASSERT_TRUE(
        s.page.run_to_load([&] { s.page.json("location.href = " + script_string(callback)); },
                           [](const std::string& uri) {
                             return uri.find("/app-connect/finish#") != std::string::npos;
                           }));
    EXPECT_FALSE(s.app.state<base::Guarded<signin::Shell>>().lock()->pending.has_value());
  });
}

}  // namespace
