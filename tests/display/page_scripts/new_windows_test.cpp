// Links that ask for a window of their own, in the real main window: there
// is never a second one. On the user's click the service's pages load in
// the window, through the navigation policy, and everything else opens once
// in the default browser (the recording browser); without a click nothing
// happens. A frame of another site is held to the same rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addresses.h"
#include "links_page.h"
#include "page_driver.h"
#include "pointer.h"
#include "shell_fixture.h"

namespace {

using display_test::escaped;
using display_test::evil;
using display_test::Json;
using display_test::service;
using display_test::ShellSession;
using display_test::with_shell;

// How the user asks for the window.
enum class Way { BlankLink, WindowOpen, ContextMenu };

struct Case {
  Way way;
  bool in_frame;  // in a frame of another site inside a service page
  std::string to;
  bool service_page;  // `to` loads in the window; otherwise the browser opens it
};

// The page with the link, loaded and drawn.
testing::AssertionResult show_link(ShellSession& s, const Case& c) {
  const std::string element = c.way == Way::WindowOpen  ? "open"
                              : c.way == Way::BlankLink ? "blank"
                                                        : "same";
  return display_test::show_links(s, c.to, c.in_frame ? element : "");
}

testing::AssertionResult ask(ShellSession& s, const Case& c) {
  if (c.in_frame) return display_test::click_element(s.page, "inner");
  switch (c.way) {
    case Way::BlankLink:
      return display_test::click_element(s.page, "blank");
    case Way::WindowOpen:
      return display_test::click_element(s.page, "open");
    case Way::ContextMenu:
      return display_test::choose_from_context_menu(s.page, "same", "Open Link in New Window");
  }
  return testing::AssertionFailure();
}

Json opened(const std::string& url) {
  return {{"kind", "report"}, {"event", "browser_opened"}, {"url", url}};
}

// A request for `to` (https), from anything.
Json requested(const std::string& to) {
  return {{"kind", "request"}, {"path", to.substr(to.find('/', std::string("https://").size()))}};
}

// A user's click that opens `to` in the browser: whatever the shell did
// before it, it has done by the time the browser has this.
void open_a_later_page(ShellSession& s, const std::string& to) {
  ASSERT_TRUE(s.page.load(service("/links?to=" + escaped(to))));
  const long since = s.stand_in.last_seq();
  ASSERT_TRUE(display_test::click_element(s.page, "blank"));
  ASSERT_TRUE(s.stand_in.wait_for(since, opened(to))) << "the later page never opened";
}

TEST(NewWindows, AUsersClickLoadsServicePagesInTheWindowAndOpensOthersInTheBrowserOnce) {
  with_shell([](ShellSession& s) {
    std::vector<Case> cases;
    int n = 0;
    for (Way way : {Way::BlankLink, Way::WindowOpen, Way::ContextMenu})
      for (bool in_frame : {false, true}) {
        if (way == Way::ContextMenu && in_frame) continue;
        ++n;
        cases.push_back({way, in_frame, service("/pricing?n=" + std::to_string(n)), true});
        cases.push_back({way, in_frame, evil("/about?n=" + std::to_string(n)), false});
      }
    const long start = s.stand_in.last_seq();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.to + (c.in_frame ? " from a frame" : "") + " by way " +
                   std::to_string(static_cast<int>(c.way)));
      ASSERT_TRUE(show_link(s, c));
      const long since = s.stand_in.last_seq();
      if (c.service_page) {
        ASSERT_TRUE(s.page.run_to_load([&] { ASSERT_TRUE(ask(s, c)); },
                                       [&](const std::string& uri) { return uri == c.to; }));
      } else {
        ASSERT_TRUE(ask(s, c));
        EXPECT_TRUE(s.stand_in.wait_for(since, opened(c.to))) << "the browser was not asked";
      }
    }

    open_a_later_page(s, evil("/about?later"));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.to);
      EXPECT_EQ(s.stand_in.count(start, opened(c.to)), c.service_page ? 0U : 1U);
      // Service pages load once in the window; other sites' never.
      EXPECT_EQ(s.stand_in.count(start, requested(c.to)), c.service_page ? 1U : 0U);
    }
  });
}

// The service's start address asked for in a new window starts a sign-in,
// as the policy does with any navigation of the window.
TEST(NewWindows, AServicePageForANewWindowGoesThroughTheNavigationPolicy) {
  with_shell([](ShellSession& s) {
    ASSERT_TRUE(s.page.load(service("/links?to=" + escaped(service("/app-connect/start")))));
    const long since = s.stand_in.last_seq();
    ASSERT_TRUE(
        s.page.run_to_load([&] { ASSERT_TRUE(display_test::click_element(s.page, "blank")); },
                           [](const std::string& uri) { return uri == config::WaitingPageUrl; }));
    EXPECT_TRUE(s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "browser_opened"}}));
    EXPECT_FALSE(s.stand_in.find(since, {{"kind", "request"}, {"path", "/app-connect/start"}}));
  });
}

TEST(NewWindows, WithoutAUsersClickNothingOpens) {
  with_shell([](ShellSession& s) {
    struct Scripted {
      std::string page;
      std::string to;
    };
    std::vector<Scripted> cases;
    int n = 0;
    for (const char* how : {"open", "open&after=100", "blank"})
      for (bool service_page : {true, false}) {
        ++n;
        const std::string to = service_page ? service("/pricing?quiet=" + std::to_string(n))
                                            : evil("/about?quiet=" + std::to_string(n));
        cases.push_back({service("/go?how=" + std::string(how) + "&to=" + escaped(to)), to});
      }
    const std::string from_frame = evil("/about?quiet=frame");
    cases.push_back(
        {service("/frame?src=" + escaped(evil("/go?how=open&to=" + escaped(from_frame)))),
         from_frame});

    const long start = s.stand_in.last_seq();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.page);
      const long since = s.stand_in.last_seq();
      ASSERT_TRUE(s.page.load(c.page));
      // The page asks for the window right after it reports this.
      ASSERT_TRUE(s.stand_in.wait_for(since, {{"kind", "report"}, {"event", "go"}}));
    }

    open_a_later_page(s, evil("/about?later"));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.to);
      EXPECT_EQ(s.stand_in.count(start, opened(c.to)), 0U);
      EXPECT_EQ(s.stand_in.count(start, requested(c.to)), 0U);
    }
  });
}

}  // namespace
