// Links of schemes the window cannot show: another program's reach the
// desktop's handler (the recording scheme handler) when the user clicks
// them, and nothing when the page follows them by itself; the shell's own
// go where the desktop would deliver them, from the service's top page only.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "addresses.h"
#include "base/guarded.h"
#include "config/build_config.h"
#include "decisions.h"
#include "links_page.h"
#include "page_driver.h"
#include "pointer.h"
#include "signin/shell.h"

namespace {

using display_test::DecisionLog;
using display_test::escaped;
using display_test::evil;
using display_test::Json;
using display_test::script_string;
using display_test::service;
using display_test::ShellSession;
using display_test::show_links;
using display_test::wait_until;
using display_test::with_shell;

// What the page shows: its address and its text.
Json shown(display_test::PageDriver& page) {
  return Json::parse(page.json("({href: location.href, text: document.body.innerText})"), nullptr,
                     false);
}

Json handed(const std::string& url) {
  return {{"kind", "report"}, {"event", "browser_opened"}, {"handler", "scheme"}, {"url", url}};
}

// The user clicks a link to `to`, and the desktop's handler gets it: by
// then the shell has done whatever it did before.
void hand_over_a_later_link(ShellSession& s, const std::string& to) {
  ASSERT_TRUE(show_links(s, to));
  const long since = s.stand_in.last_seq();
  ASSERT_TRUE(display_test::click_element(s.page, "same"));
  ASSERT_TRUE(s.stand_in.wait_for(since, handed(to))) << "the later link never reached its handler";
}

TEST(OtherSchemes, AUsersClickHandsTheLinkToTheDesktopsHandlerOnce) {
  with_shell([](ShellSession& s) {
    struct Case {
      std::string to;
      std::string element;
      bool in_frame;
    };
    const Case cases[] = {
        {"mailto:someone@example.com?subject=link", "same", false},
        {"tel:+15550100", "same", false},
        {"mailto:someone@example.com?subject=new%20window", "blank", false},
        {"mailto:someone@example.com?subject=window.open", "open", false},
        {"tel:+15550101", "same", true},
    };
    const long start = s.stand_in.last_seq();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.to + " by " + c.element + (c.in_frame ? " in a frame" : ""));
      ASSERT_TRUE(show_links(s, c.to, c.in_frame ? c.element : ""));
      const Json before = shown(s.page);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(display_test::click_element(s.page, c.in_frame ? "inner" : c.element));
      EXPECT_TRUE(s.stand_in.wait_for(since, handed(c.to))) << "the handler was not asked";
      EXPECT_EQ(shown(s.page), before);
    }
    hand_over_a_later_link(s, "mailto:later@example.com");
    for (const auto& c : cases) EXPECT_EQ(s.stand_in.count(start, handed(c.to)), 1U) << c.to;
    EXPECT_EQ(s.stand_in.count(
                  start, {{"kind", "report"}, {"event", "browser_opened"}, {"handler", "browser"}}),
              0U);
  });
}

// The page itself follows each link, with no click; the engine never
// tries it, and the desktop is not asked.
TEST(OtherSchemes, ALinkThePageFollowsByItselfGoesNowhere) {
  with_shell([](ShellSession& s) {
    struct Case {
      const char* how;  // of tests/standin's /go page
      std::string link;
      bool decided;  // the engine itself drops a new window asked for without a click
    };
    const Case cases[] = {
        {"assign", "unknown-scheme:anything", true},
        {"assign", "mailto:someone@example.com", true},
        {"link", "tel:+15550100", true},
        {"blank", "mailto:someone@example.com?subject=new%20window", false},
    };
    const long start = s.stand_in.last_seq();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.link);
      const std::string page = service("/go?how=" + std::string(c.how) + "&to=" + escaped(c.link));
      DecisionLog log;
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(page));
      ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "go"}}));
      if (c.decided) {
        ASSERT_TRUE(wait_until([&] { return log.saw(c.link); })) << "never decided";
      }
      display_test::run_pending();
      EXPECT_EQ(shown(s.page)["href"], page);
      EXPECT_EQ(s.page.uri(), page);
    }
    hand_over_a_later_link(s, "mailto:later@example.com");
    for (const auto& c : cases) EXPECT_EQ(s.stand_in.count(start, handed(c.link)), 0U) << c.link;
  });
}

// Followed by the service's top page, the sign-in's callback completes the
// sign-in as the desktop's delivery of it does; a link that is no callback
// does nothing. Another site's page or frame cannot hand one over, clicked
// or not: the sign-in is still pending after each, for the service's own.
TEST(OtherSchemes, TheShellsOwnLinksReachTheSignInFromTheServicesTopPageOnly) {
  with_shell([](ShellSession& s) {
    const std::string state = display_test::start_browser_sign_in(s);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const auto callback = [&](char code) {
      return std::string(config::DeepLinkScheme) + "://auth?code=" + std::string(48, code) +
             "&state=" + state;
    };

    // Clicked in a frame of another site, and followed by its script: the
    // frame's attempt ends in the frame.
    const std::string clicked = callback('f');
    ASSERT_TRUE(show_links(s, clicked, "same"));
    {
      DecisionLog log;
      ASSERT_TRUE(display_test::click_element(s.page, "inner"));
      ASSERT_TRUE(wait_until([&] { return log.saw(clicked); })) << "never decided";
    }
    const std::string scripted = callback('g');
    {
      DecisionLog log;
      ASSERT_TRUE(s.page.load(
          service("/frame?src=" + escaped(evil("/go?how=assign&to=" + escaped(scripted))))));
      ASSERT_TRUE(wait_until([&] { return log.saw(scripted); })) << "never decided";
    }
    // Clicked in another site's page: the top frame tries it and gives up.
    ASSERT_TRUE(s.page.load(evil("/links?to=" + escaped(callback('h')))));
    ASSERT_TRUE(
        s.page.run_to_load([&] { ASSERT_TRUE(display_test::click_element(s.page, "same")); },
                           [](const std::string&) { return true; }));

    ASSERT_TRUE(s.page.load(service("/about")));
    const Json before = shown(s.page);
    const std::string stray = std::string(config::DeepLinkScheme) + "://nothing-here";
    ASSERT_TRUE(s.page.run_to_load([&] { s.page.json("location.href = " + script_string(stray)); },
                                   [](const std::string&) { return true; }));
    display_test::run_pending();
    EXPECT_EQ(shown(s.page), before);
    EXPECT_TRUE(s.app.state<base::Guarded<signin::Shell>>().lock()->pending.has_value());

    // Only this one finds the sign-in still pending: had any link above
    // reached it, the sign-in would be gone, or finishing with its code.
    const std::string own = callback('c');
    ASSERT_TRUE(s.page.run_to_load([&] { s.page.json("location.href = " + script_string(own)); },
                                   [](const std::string& uri) {
                                     return uri.find("/app-connect/finish#") != std::string::npos;
                                   }));
    EXPECT_NE(s.page.uri().find("code=" + std::string(48, 'c')), std::string::npos) << s.page.uri();
    EXPECT_FALSE(s.app.state<base::Guarded<signin::Shell>>().lock()->pending.has_value());
  });
}

}  // namespace
