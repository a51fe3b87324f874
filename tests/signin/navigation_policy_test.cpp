// decide_navigation: the five rules, over a Shell with test clocks.
#include "signin/navigation_policy.h"

#include <gtest/gtest.h>

#include "signin/sign_in.h"
#include "test_support.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using testing::callback;
using testing::command;
using testing::parse_url;
using testing::service;
using testing::www_service;

// Held as std::string so that the tables can join addresses with +.
const std::string Host(config::ServiceHost);
const std::string Blocked(config::BlockedDomain);
const std::string CommandHost(config::ShellCommandHost);

// Changes ASCII letters only, whatever the locale; digits, dots and hyphens pass through.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Decisions run against one Shell whose time and random bytes the test controls. Addresses go
// through the real parser first, so the tables also cover what parsing changes before the policy
// sees a URL.
class NavigationPolicyTest : public ::testing::Test {
 protected:
  // Must stay declared before shell: members are initialised in declaration order, and shell's
  // initialiser reads this pointer.
  std::shared_ptr<testing::TestClocksAndRandom> clocks_and_random =
      std::make_shared<testing::TestClocksAndRandom>();
  Shell shell{testing::clocks_and_random_for(clocks_and_random)};

  // Not a pure query: a start address stores a sign-in, a command may clear it and the expected
  // finish is used up, so the order of calls within a test matters.
  NavDecision decide(std::string_view address) {
    return decide_navigation(shell, parse_url(address));
  }

  // A pending sign-in with the window on the waiting page.
  std::string waiting() {
    // Takes the three steps in their real order: the start, the allowed load of the waiting page,
    // then its commit, which alone sets the flag. A start less than 3 s earlier would give another
    // decision, and std::get below would throw, so callers in a loop reset first.
    const auto decision = decide(service("/app-connect/start"));
    EXPECT_TRUE(std::holds_alternative<OpenBrowserAndWait>(decision));
    EXPECT_EQ(decide(config::WaitingPageUrl), NavDecision(Allow{}));
    note_main_frame_commit(shell, parse_url(config::WaitingPageUrl));
    EXPECT_TRUE(shell.on_waiting_page);
    return std::get<OpenBrowserAndWait>(decision).address;
  }
};

TEST_F(NavigationPolicyTest, StartAddresses) {
  struct Case {
    std::string address;
    bool starts;
  };
  // A start needs https, the service host or its www name, the default port and the exact path,
  // with only trailing slashes to spare. What the parser normalises still matches, but the escape
  // in %73tart is not decoded, so that row is no start.
  const Case cases[] = {
      {service("/app-connect/start"), true},
      {www_service("/app-connect/start/"), true},
      {service("/app-connect/start///?mode=signup#x"), true},
      {"HTTPS://" + Host + "/app-connect/start", true},
      {"https://WWW." + Host + "/app-connect/start", true},  // the parser lower-cases hosts
      {"https://" + Host + ":443/app-connect/start", true},  // the default port goes away
      {"https://" + Host + "/app-connect/st\tar\nt", true},  // tabs and newlines are removed
      {"https://" + Host + "/app-connect/./start", true},
      {"http://" + Host + "/app-connect/start", false},
      {"https://" + Host + "./app-connect/start", false},
      {"https://other." + Host + "/app-connect/start", false},
      {"https://www.www." + Host + "/app-connect/start", false},
      {"https://" + Host + "/app-connect/start/x", false},
      {"https://" + Host + "/app-connect/Start", false},
      {"https://" + Host + "/app-connect/%73tart", false},
      {"https://" + Host + "/app-connect", false},
      {"https://evil.example\\@" + Host + "/app-connect/start", false},  // host is evil.example
      {"wss://" + Host + "/app-connect/start", false},
  };
  for (const auto& c : cases) {
    // The test clock stands still between rows, so without this a second start would fall within
    // the 3 s throttle and not open the browser.
    reset(shell);
    const NavDecision decision = decide(c.address);
    if (c.starts) {
      EXPECT_TRUE(std::holds_alternative<OpenBrowserAndWait>(decision)) << c.address;
      EXPECT_TRUE(shell.pending) << c.address;
    } else {
      // A near miss is treated as an ordinary page: it loads, and no sign-in begins.
      EXPECT_EQ(decision, NavDecision(Allow{})) << c.address;
      EXPECT_FALSE(shell.pending) << c.address;
    }
  }
}

TEST_F(NavigationPolicyTest, StartOutcomesBecomeDecisions) {
  const std::string browser = waiting();
  EXPECT_EQ(browser, shell.pending->browser_url);
  // Two seconds is inside the 3 s throttle and the first sign-in is still pending, so the start
  // reports that it is already waiting and the window shows the waiting page again without a new
  // browser address.
  clocks_and_random->advance(2s);
  EXPECT_EQ(decide(service("/app-connect/start")), NavDecision(ShowWaiting{}));
  reset(shell);
  // Calls are counted from 0, so the count so far is the index of the next one: the very next draw
  // of random bytes fails, and the refused start becomes Deny.
  clocks_and_random->fail_random_from_call = clocks_and_random->random_calls;
  EXPECT_EQ(decide(service("/app-connect/start")), NavDecision(Deny{}));
}

TEST_F(NavigationPolicyTest, CommandsOnlyFromTheWaitingPage) {
  for (const char* path : {"/here", "/reopen", "/cancel"}) {
    reset(shell);
    // Only a decision, with no commit noted, so on_waiting_page keeps its initial false for the
    // whole test.
    ASSERT_EQ(decide(service("/chart")), NavDecision(Allow{}));
    clocks_and_random->advance(3s);
    ASSERT_TRUE(std::holds_alternative<OpenBrowserAndWait>(decide(service("/app-connect/start"))));
    // The window is still on a service page: nothing is carried out.
    EXPECT_EQ(decide(command(path)), NavDecision(Deny{})) << path;
    // /here and /cancel would clear both of these if they were carried out, so their survival
    // shows that the refusal came before any effect.
    EXPECT_TRUE(shell.pending) << path;
    EXPECT_TRUE(shell.last_start) << path;
  }
}

TEST_F(NavigationPolicyTest, CommandsFromTheWaitingPage) {
  struct Case {
    std::string address;
    NavDecision decision;  // OpenBrowser{""} stands for the pending browser address
    bool resets;
  };
  // The host may differ in case, scheme or trailing dots, and a query or fragment is ignored, but
  // the path must match exactly: /here/ with its slash, /HERE and //here are all refused.
  const Case cases[] = {
      {command("/here"), ShowSignInHere{}, true},
      {command("/cancel"), ShowChart{}, true},
      {command("/reopen"), OpenBrowser{""}, false},
      {command("/cancel?x=1#y"), ShowChart{}, true},
      {"http://" + CommandHost + "/here", ShowSignInHere{}, true},  // whatever the scheme
      {"https://" + CommandHost + "./cancel", ShowChart{}, true},
      {"https://" + CommandHost + "../cancel", ShowChart{}, true},
      {"https://" + upper(CommandHost) + "/here", ShowSignInHere{}, true},
      {command("/here/"), Deny{}, false},
      {command("/HERE"), Deny{}, false},
      {command("/"), Deny{}, false},
      {command("//here"), Deny{}, false},
  };
  for (const auto& c : cases) {
    reset(shell);
    const std::string browser = waiting();
    const std::string state = shell.pending->state;
    // waiting() leaves no expected finish, so one is planted here; otherwise the check that a
    // reset clears it would pass without proving anything.
    shell.expected_finish = "https://example.test/finish";

    NavDecision expected = c.decision;
    // The browser address holds a fresh random state for each sign-in, so the table cannot spell
    // it out and the row is completed here.
    if (auto* open = std::get_if<OpenBrowser>(&expected)) open->address = browser;
    EXPECT_EQ(decide(c.address), expected) << c.address;
    EXPECT_TRUE(shell.on_waiting_page) << "commands leave the flag alone: " << c.address;
    // /here and /cancel must clear all three fields together, while /reopen and the refused paths
    // must clear none.
    EXPECT_EQ(!shell.pending, c.resets) << c.address;
    EXPECT_EQ(!shell.last_start, c.resets) << c.address;
    EXPECT_EQ(!shell.expected_finish, c.resets) << c.address;
    if (shell.pending) {
      EXPECT_EQ(shell.pending->state, state) << c.address;
    }
  }
}

TEST_F(NavigationPolicyTest, CommandHostSubdomainIsNoCommand) {
  waiting();
  // Even with the waiting page committed, a subdomain of the command host is an ordinary address:
  // it is allowed and leaves the sign-in pending.
  EXPECT_EQ(decide("https://x." + CommandHost + "/here"), NavDecision(Allow{}));
  EXPECT_TRUE(shell.pending);
}

TEST_F(NavigationPolicyTest, ReopenAfterExpiryShowsTheChart) {
  waiting();
  // 600 s is still within the lifetime, so the extra nanosecond is what expires the sign-in.
  // /reopen then has no browser address left to give and falls back to the chart.
  clocks_and_random->advance(600s + 1ns);
  EXPECT_EQ(decide(command("/reopen")), NavDecision(ShowChart{}));
  EXPECT_FALSE(shell.pending);
  EXPECT_TRUE(shell.last_start) << "reopen is no reset";
}

TEST_F(NavigationPolicyTest, BlockedHosts) {
  struct Case {
    std::string address;
    bool denied;
  };
  const Case cases[] = {
      {"https://" + Blocked + "/", true},          {"https://www." + Blocked + "/pricing", true},
      {"https://portal." + Blocked + "/", true},   {"https://" + Blocked + "./", true},
      {"https://www." + Blocked + "../", true},    {"https://portal." + Blocked + ".../x", true},
      {"http://" + Blocked + "/", true},           {"wss://PORTAL." + Blocked + "/", true},
      {"https://other." + Blocked + "/", false},   {"https://www.portal." + Blocked + "/", false},
      {"https://" + Blocked + ".example/", false}, {"https://x" + Blocked + "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide(c.address), c.denied ? NavDecision(Deny{}) : NavDecision(Allow{}))
        << c.address;
  }
}

TEST_F(NavigationPolicyTest, FinishAddressesAreGuarded) {
  struct Case {
    std::string address;
    bool finish;
  };
  // No finish is expected here, so whatever counts as a finish address is denied. The match is
  // much looser than for a start: any case, scheme, port or subdomain, repeated slashes and deeper
  // paths. Escapes are decoded first, so app%2Dconnect/%66inish reads as app-connect/finish, and
  // %2F acts as a slash. Whole segments still count: finishing is another page, and so is a path
  // with /x in front.
  const Case cases[] = {
      {service("/app-connect/finish"), true},
      {service("/app-connect/finish#code=x&v=y"), true},
      {service("/APP-CONNECT/Finish"), true},
      {service("//app-connect///finish"), true},
      {service("/app%2Dconnect/finish"), true},
      {service("/app%2dconnect/%66inish"), true},
      {service("/app-connect%2Ffinish"), true},
      {service("/app-connect/finish/more?x=1"), true},
      {service("/app-connect/fin\nish"), true},
      {www_service("/app-connect/finish"), true},
      {"https://a.b." + Host + "/app-connect/finish", true},
      {"https://a%2E" + Host + "/app-connect/finish", true},  // the host is percent-decoded
      {"https://" + Host + "./app-connect/finish", true},
      {"https://" + Host + ":8443/app-connect/finish", true},
      {"http://" + Host + "/app-connect/finish", true},
      {"wss://" + Host + "/app-connect/finish", true},
      {service("/app-connect/finishing"), false},
      {service("/app-connect"), false},
      {service("/x/app-connect/finish"), false},
      {service("/app-connect/%C0finish"), false},
      {"https://not" + Host + "/app-connect/finish", false},
      {"https://" + Host + ".example/app-connect/finish", false},
      {"https://evil.example\\@" + Host + "/app-connect/finish", false},  // on evil.example
  };
  // No reset is needed between rows, because none of these addresses starts a sign-in or sets an
  // expected finish.
  for (const auto& c : cases) {
    EXPECT_EQ(decide(c.address), c.finish ? NavDecision(Deny{}) : NavDecision(Allow{}))
        << c.address;
  }
}

TEST_F(NavigationPolicyTest, OnlyTheExpectedFinishLoadsAndOnlyOnce) {
  ASSERT_TRUE(std::holds_alternative<OpenBrowserAndWait>(decide(service("/app-connect/start"))));
  const std::string state = shell.pending->state;
  // Accepting the callback stores the finish address in the Shell, which is what lets one such
  // address through the guard below.
  const auto finish = handle_callback(shell, parse_url(callback(state)));
  ASSERT_TRUE(finish);
  const std::string expected(finish->href());
  std::string one_off = expected;
  // Swaps the last character for one that is sure to differ: A becomes B, and anything else
  // becomes A.
  one_off.back() = one_off.back() == 'A' ? 'B' : 'A';
  std::string upper_path = expected;
  // The guard recognises a finish in any case but the expected address is compared exactly, so
  // this spelling is denied, not let through as an ordinary page.
  upper_path.replace(upper_path.find("finish"), 6, "FINISH");

  for (const std::string& near_miss :
       {one_off, upper_path, "https://www." + Host + expected.substr(expected.find('/', 8))}) {
    EXPECT_EQ(decide(near_miss), NavDecision(Deny{})) << near_miss;
  }
  // The refused near misses must not use up the expectation, or a page could spoil the real finish
  // by trying a wrong one first.
  EXPECT_EQ(shell.expected_finish, expected);
  // The first exact match clears the expectation, so the same address is denied on the next line.
  EXPECT_EQ(decide(expected), NavDecision(Allow{}));
  EXPECT_EQ(decide(expected), NavDecision(Deny{}));
}

TEST_F(NavigationPolicyTest, WaitingPageFlagFollowsMainFrameCommitsOnly) {
  struct Case {
    std::string address;
    bool on_waiting_page;
  };
  const std::string page(config::WaitingPageUrl);
  // The whole address must match: a query, a named fragment or even a bare # makes it a different
  // page.
  const Case cases[] = {
      {page, true},
      {page + "?x=1", false},
      {page + "#", false},
      {page + "#top", false},
      {"about:blank", false},
      {"data:text/html,hello", false},
      {service("/chart"), false},
  };
  for (const auto& c : cases) {
    // Starts from the opposite value, so a commit that left the flag untouched would fail.
    shell.on_waiting_page = !c.on_waiting_page;
    note_main_frame_commit(shell, parse_url(c.address));
    EXPECT_EQ(shell.on_waiting_page, c.on_waiting_page) << c.address;
  }
  // Deciding a navigation, allowed or refused, leaves the flag alone: the
  // decision may be a sub-frame's, or a load that never commits.
  for (const bool flag : {false, true}) {
    for (const std::string& address : std::vector<std::string>{
             page, service("/about"), "https://" + Blocked + "/", "https://evil.example/"}) {
      // Both values are tried because a decision that set the flag would go unseen from true, and
      // one that cleared it unseen from false.
      shell.on_waiting_page = flag;
      decide(address);
      EXPECT_EQ(shell.on_waiting_page, flag) << address;
    }
  }
}

// The commands are refused from the moment the waiting page is allowed to
// load until it has committed: frames of the page being left, or a page
// that stops the load, cannot give them.
TEST_F(NavigationPolicyTest, CommandsWaitForTheWaitingPageToCommit) {
  ASSERT_TRUE(std::holds_alternative<OpenBrowserAndWait>(decide(service("/app-connect/start"))));
  EXPECT_EQ(decide(config::WaitingPageUrl), NavDecision(Allow{}));
  for (const char* path : {"/reopen", "/here", "/cancel"})
    EXPECT_EQ(decide(command(path)), NavDecision(Deny{})) << path;
  EXPECT_TRUE(shell.pending);

  // From here the same /reopen that was just denied opens the browser, so the commit makes the
  // difference and not the sign-in.
  note_main_frame_commit(shell, parse_url(config::WaitingPageUrl));
  EXPECT_TRUE(std::holds_alternative<OpenBrowser>(decide(command("/reopen"))));
  // Committing another page withdraws the commands again, though the sign-in itself stays pending.
  note_main_frame_commit(shell, parse_url(service("/about")));
  EXPECT_EQ(decide(command("/cancel")), NavDecision(Deny{}));
  EXPECT_TRUE(shell.pending);
}

// A file dropped on a page that does not take it, or any other route to a
// local file, never shows in the window.
TEST_F(NavigationPolicyTest, FileAddressesAreRefused) {
  // The scheme alone decides: upper case, a localhost authority and even the service's own host
  // make no difference.
  for (const std::string& address : std::vector<std::string>{
           "file:///tmp/x", "FILE:///etc/passwd", "file://localhost/etc/hostname",
           "file://" + Host + "/x", "file:///home/user/My%20Chart.csv"}) {
    EXPECT_EQ(decide(address), NavDecision(Deny{})) << address;
  }
  EXPECT_FALSE(shell.pending);
}

TEST_F(NavigationPolicyTest, OtherAddressesAreAllowed) {
  for (const std::string& address :
       std::vector<std::string>{service("/chart?source=desktop"), "https://example.test/",
                                "https://0x7f.1/app-connect/finish", "https://127.0.0.1/",
                                "blob:https://" + Host + "/uuid", "about:blank"}) {
    EXPECT_EQ(decide(address), NavDecision(Allow{})) << address;
  }
  EXPECT_FALSE(shell.pending);
}

}  // namespace
}  // namespace signin
