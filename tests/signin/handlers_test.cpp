// handle_navigation and handle_deep_links against a recording application
// handle: what is opened, loaded and focused, in which order, on which
// thread, and never while the Shell lock is held.
#include <gtest/gtest.h>

#include "signin/deep_links.h"
#include "signin/handle_navigation.h"
#include "test_support.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using testing::callback;
using testing::command;
using testing::FakeApp;
using testing::parse_url;
using testing::service;

const std::string WaitingPage(config::WaitingPageUrl);
const std::string Chart(config::ChartUrl);
const std::string SignInHere(config::SignInHereUrl);

// Drives the handlers from the test thread against a FakeApp that records events, load threads and
// lock violations. Tests change time and randomness through clocks_and_random, and read the Shell
// only through its lock.
class HandlersTest : public ::testing::Test {
 protected:
  // Shared with the application, so advancing or failing it in a test takes effect inside the
  // handlers. It is declared before app because app's initializer uses it.
  std::shared_ptr<testing::TestClocksAndRandom> clocks_and_random =
      std::make_shared<testing::TestClocksAndRandom>();
  std::shared_ptr<FakeApp> app =
      std::make_shared<FakeApp>(testing::clocks_and_random_for(clocks_and_random));
  // Refers to the same object as app. A test that replaces app must replace this too, or
  // navigate() would go on using the old one.
  AppHandlePtr handle = app;

  // True means the web view may go on with the load. False covers both a plain refusal and an
  // address that was turned into some other action.
  bool navigate(std::string_view address) { return handle_navigation(handle, parse_url(address)); }
  // A load of the main frame: decided, then committed when allowed.
  bool show(std::string_view address) {
    const bool allowed = navigate(address);
    if (allowed) handle_main_frame_commit(handle, parse_url(address));
    return allowed;
  }
  void deliver(const std::vector<std::string>& addresses) {
    std::vector<url::Url> parsed;
    parsed.reserve(addresses.size());
    for (const auto& a : addresses) parsed.push_back(parse_url(a));
    handle_deep_links(*app, parsed);
  }
  // Returns a copy, so the text stays valid after the lock is released on return. An empty string
  // means that no sign-in is pending.
  std::string pending_state() {
    auto shell = app->shell().lock();
    return shell->pending ? shell->pending->state : std::string();
  }
  std::string pending_browser_url() {
    auto shell = app->shell().lock();
    return shell->pending ? shell->pending->browser_url : std::string();
  }
  // Waits for `count` events and gives them all.
  std::vector<std::string> events(std::size_t count) {
    // The count is the total since this FakeApp was made, not the number of new events. Waiting is
    // needed because a navigation's load comes from another thread.
    EXPECT_TRUE(app->wait_for_events(count)) << "timed out waiting for " << count << " events";
    return app->events();
  }

  void TearDown() override {
    // Joined first, so that anything the background threads did under the lock is recorded before
    // the check.
    app->join_threads();
    EXPECT_EQ(app->lock_violations(), std::vector<std::string>{});
  }
};

TEST_F(HandlersTest, StartOpensTheBrowserThenLoadsTheWaitingPageFromAnotherThread) {
  EXPECT_FALSE(navigate(service("/app-connect/start")));
  const std::string browser = pending_browser_url();
  ASSERT_FALSE(browser.empty());
  EXPECT_EQ(events(2), (std::vector<std::string>{"open " + browser, "load " + WaitingPage}));
  // The handler itself runs on the test thread, so a different id shows that the load was handed
  // over.
  ASSERT_EQ(app->load_threads().size(), 1u);
  EXPECT_NE(app->load_threads()[0], std::this_thread::get_id());
}

TEST_F(HandlersTest, WaitingPageRoad) {
  // Start, the waiting page loads, reopen, then cancel back to the chart.
  ASSERT_FALSE(navigate(service("/app-connect/start")));
  const std::string browser = pending_browser_url();
  events(2);
  // The commit inside show() is what makes the commands valid. With navigate() alone, /reopen
  // would be refused.
  EXPECT_TRUE(show(WaitingPage));
  EXPECT_FALSE(navigate(command("/reopen")));
  EXPECT_EQ(events(3).back(), "open " + browser);
  clocks_and_random->advance(2s);
  EXPECT_FALSE(navigate(service("/app-connect/start")));  // within the throttle: no new browser
  // The totals trace the road: 2 after the start (open, load), 3 after reopen, 4 here with the
  // waiting page loaded again, and 5 after cancel.
  EXPECT_EQ(events(4).back(), "load " + WaitingPage);
  EXPECT_TRUE(show(WaitingPage));
  EXPECT_FALSE(navigate(command("/cancel")));
  EXPECT_EQ(events(5).back(), "load " + Chart);
  EXPECT_TRUE(pending_state().empty());
  EXPECT_TRUE(show(Chart));
  EXPECT_FALSE(navigate(command("/here"))) << "refused once the chart is shown";
  // Still five, so the refused command added no event.
  EXPECT_EQ(app->events().size(), 5u);
}

TEST_F(HandlersTest, HereShowsTheSignInPageInTheWindow) {
  ASSERT_FALSE(navigate(service("/app-connect/start")));
  events(2);
  ASSERT_TRUE(show(WaitingPage));
  EXPECT_FALSE(navigate(command("/here")));
  EXPECT_EQ(events(3).back(), "load " + SignInHere);
  EXPECT_TRUE(show(SignInHere));
  // The throttle went with the reset: a new start opens the browser at once.
  EXPECT_FALSE(navigate(service("/app-connect/start")));
  // The five events are open, load waiting page, load sign-in page, open, load waiting page, so
  // index 3 is the second browser opening. The clock was never advanced, so only the reset can
  // have lifted the throttle.
  EXPECT_EQ(events(5)[3].rfind("open ", 0), 0u);
}

TEST_F(HandlersTest, AllowAndDenyDoNothingElse) {
  EXPECT_TRUE(navigate(service("/chart")));
  EXPECT_FALSE(navigate("https://" + std::string(config::BlockedDomain) + "/"));
  // Makes random numbers fail from the first call on, so the start below cannot create a sign-in
  // and is refused.
  clocks_and_random->fail_random_from_call = 0;
  EXPECT_FALSE(navigate(service("/app-connect/start")));
  app->join_threads();  // a stray background load would show now
  EXPECT_TRUE(app->events().empty());
}

TEST_F(HandlersTest, CallbackLoadsTheFinishPageDirectlyAndFocusesOnce) {
  ASSERT_FALSE(navigate(service("/app-connect/start")));
  events(2);
  const std::string state = pending_state();
  const std::string browser = pending_browser_url();
  // Read before the callback is delivered, because an accepted callback removes the pending
  // sign-in. The lambda's temporary lock is gone when it returns its copy.
  const std::string verifier = [&] { return app->shell().lock()->pending->verifier; }();
  const std::string finish =
      service("/app-connect/finish#code=" + testing::Code + "&v=" + verifier);

  // Two valid callbacks for the same sign-in in one event: the first wins.
  deliver({callback(state), callback(state)});
  // No wait is needed here: the finish page is loaded on the thread that delivers the link, as the
  // thread check below confirms. One load and one focus for two callbacks show that the second
  // found nothing pending.
  EXPECT_EQ(app->events(), (std::vector<std::string>{"open " + browser, "load " + WaitingPage,
                                                     "load " + finish, "focus"}));
  ASSERT_EQ(app->load_threads().size(), 2u);
  EXPECT_EQ(app->load_threads()[1], std::this_thread::get_id());

  // Allowing the address uses up the expectation, so the same address is refused on the next line.
  EXPECT_TRUE(navigate(finish));
  EXPECT_FALSE(navigate(finish)) << "the finish address loads once";
}

TEST_F(HandlersTest, DeepLinksGoOnPastInvalidAddresses) {
  ASSERT_FALSE(navigate(service("/app-connect/start")));
  events(2);
  const std::string state = pending_state();
  // The first address is no callback and the second has the wrong state. Neither may stop the loop
  // or use up the pending sign-in that the third one completes.
  deliver({"https://example.test/", callback("wrong"), callback(state)});
  const auto seen = events(4);
  EXPECT_EQ(seen[2].rfind("load " + service("/app-connect/finish#"), 0), 0u);
  EXPECT_EQ(seen[3], "focus");
  // An empty delivery must not even focus the window.
  deliver({});
  EXPECT_EQ(app->events().size(), 4u);
}

TEST_F(HandlersTest, MissingMainWebViewKeepsTheFinishExpected) {
  ASSERT_FALSE(navigate(service("/app-connect/start")));
  events(2);
  // With no main web view there is nothing to load into, yet the callback is still accepted: the
  // sign-in stops being pending and its finish address stays expected.
  app->has_main = false;
  deliver({callback(pending_state())});
  // Holds the lock until the test body ends, so nothing after this line may call a helper that
  // locks the Shell.
  auto shell = app->shell().lock();
  EXPECT_TRUE(shell->expected_finish);
  EXPECT_FALSE(shell->pending);
}

TEST_F(HandlersTest, PoisonedShellRefusesEverythingAndSkipsEveryLink) {
  // An error escaping under the lock, once from a navigation and once from a link.
  for (const bool from_link : {false, true}) {
    SCOPED_TRACE(from_link ? "poisoned by a link" : "poisoned by a navigation");
    // Each pass needs a new application, since the one before is left poisoned.
    app = std::make_shared<FakeApp>(testing::clocks_and_random_for(clocks_and_random));
    handle = app;
    ASSERT_FALSE(navigate(service("/app-connect/start")));
    events(2);
    const std::string state = pending_state();
    clocks_and_random->advance(3s);
    // The clock now throws while the handler holds the Shell lock, which is what poisons it.
    clocks_and_random->throw_from_clocks = true;
    if (from_link) {
      // The first link poisons the Shell and the second meets it already poisoned. Both must pass
      // without an error reaching the test.
      deliver({callback(state), callback(state)});
    } else {
      EXPECT_FALSE(navigate(service("/app-connect/start")));
    }
    clocks_and_random->throw_from_clocks = false;
    EXPECT_TRUE(app->shell().lock().poisoned());

    // The chart and example.test would be allowed by a healthy Shell, so refusing them shows that
    // the poisoning decides and not the address.
    for (const std::string& address :
         std::vector<std::string>{Chart, WaitingPage, "https://example.test/", command("/cancel"),
                                  service("/app-connect/start")}) {
      EXPECT_FALSE(navigate(address)) << address;
    }
    deliver({callback(state)});
    app->join_threads();  // a stray background load would show now
    // The two events are the browser opening and the waiting page load from the start at the top
    // of the pass.
    EXPECT_EQ(app->events().size(), 2u) << "nothing opened, loaded or focused after the poisoning";
    // Checked inside the loop because TearDown only sees the application of the last pass.
    EXPECT_EQ(app->lock_violations(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace signin
