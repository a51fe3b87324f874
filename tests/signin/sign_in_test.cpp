// start_sign_in, handle_callback and check_finish over a Shell with test clocks.
#include "signin/sign_in.h"

#include <gtest/gtest.h>

#include "signin/tokens.h"
#include "test_support.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using testing::callback;
using testing::Code;
using testing::parse_url;
using testing::service;

// Tests call the sign-in functions directly, without the navigation policy, and read the Shell's
// fields to see what each call kept or cleared.
class SignInTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::TestClocksAndRandom> clocks_and_random =
      std::make_shared<testing::TestClocksAndRandom>();
  Shell shell{testing::clocks_and_random_for(clocks_and_random)};

  // An empty address stands for the plain start address, so a test names one only when its query
  // matters.
  StartOutcome start(std::string_view address = "") {
    return start_sign_in(shell,
                         parse_url(address.empty() ? service("/app-connect/start") : address));
  }
  // Starts a sign-in and gives its state.
  std::string started() {
    // Gives an empty string if nothing is pending, so a failed start is reported as a failed check
    // instead of reading an empty optional.
    EXPECT_TRUE(std::holds_alternative<Opened>(start()));
    return shell.pending ? shell.pending->state : std::string();
  }
  std::optional<url::Url> deliver(std::string_view address) {
    return handle_callback(shell, parse_url(address));
  }
};

TEST_F(SignInTest, StartBuildsTheBrowserAddressAndKeepsTheSignIn) {
  // The clock moves 1 ns on every read, to show which reading went where.
  auto ticks = std::make_shared<std::chrono::steady_clock::time_point>(clocks_and_random->steady);
  // The lambda shares ownership of the counter, so it stays valid for as long as the Shell holds
  // the function. Each reading is 1 ns after the one before, while the wall clock stands still.
  shell.clocks_and_random.steady_now = [ticks] { return *ticks += 1ns; };

  const StartOutcome outcome = start();
  ASSERT_TRUE(shell.pending);
  const PendingSignIn& pending = *shell.pending;
  // 43 characters is the shortest verifier that PKCE permits.
  EXPECT_EQ(pending.verifier.size(), 43u);
  EXPECT_EQ(pending.state.size(), 43u);
  EXPECT_NE(pending.verifier, pending.state);

  // The browser address carries only the challenge, a hash of the verifier. The verifier itself
  // stays in the Shell until the finish address is built.
  const std::string expected = std::string(config::ServiceOrigin) +
                               "/app-connect?challenge=" + pkce_s256_challenge(pending.verifier) +
                               "&state=" + pending.state +
                               "&platform=" + std::string(config::PlatformWord);
  EXPECT_EQ(outcome, StartOutcome(Opened{expected}));
  EXPECT_EQ(pending.browser_url, expected);
  EXPECT_EQ(pending.started_wall, clocks_and_random->wall);
  ASSERT_TRUE(shell.last_start);
  EXPECT_GT(*shell.last_start, pending.started_at) << "last_start is read after started_at";
}

TEST_F(SignInTest, SignUpOnlyForExactlyModeSignup) {
  struct Case {
    std::string_view query;
    bool sign_up;
  };
  // The query is compared as a whole and undecoded: an added parameter, a trailing & or the escape
  // %75 for u gives a plain sign-in. A fragment is not part of the query and does no harm.
  static const Case cases[] = {
      {"?mode=signup", true},      {"?mode=signup#frag", true},
      {"?mode=signup&x=1", false}, {"?x=1&mode=signup", false},
      {"?mode=signup&", false},    {"?mode=Signup", false},
      {"?mode=signin", false},     {"", false},
      {"?mode=sign%75p", false},
  };
  for (const auto& c : cases) {
    reset(shell);
    const auto outcome = start(service("/app-connect/start" + std::string(c.query)));
    ASSERT_TRUE(std::holds_alternative<Opened>(outcome)) << c.query;
    EXPECT_EQ(std::get<Opened>(outcome).browser_url.ends_with("&mode=signup"), c.sign_up)
        << c.query;
  }
}

TEST_F(SignInTest, ThrottleWithinThreeSeconds) {
  const std::string first = started();
  const std::string first_verifier = shell.pending->verifier;

  // Inside the throttle the first sign-in is kept untouched, so the browser page already opened
  // for it can still finish.
  clocks_and_random->advance(2900ms);
  EXPECT_EQ(start(), StartOutcome(AlreadyWaiting{}));
  EXPECT_EQ(shell.pending->state, first);
  EXPECT_EQ(shell.pending->verifier, first_verifier);

  // 2.9 s and 0.1 s make exactly 3 s, which is already outside the throttle, so a new sign-in
  // replaces the old one.
  clocks_and_random->advance(100ms);  // exactly 3 s after the first start
  const std::string second = started();
  EXPECT_NE(second, first);
  // The superseded state is tried first: its refusal must leave the second sign-in pending for the
  // next line.
  EXPECT_FALSE(deliver(callback(first)));
  EXPECT_TRUE(deliver(callback(second)));

  // Nothing pending any more, still within 3 s of the last start.
  clocks_and_random->advance(1s);
  // The accepted callback cleared the pending sign-in but not last_start. With nothing to wait
  // for, a throttled start is Refused and not AlreadyWaiting.
  EXPECT_EQ(start(), StartOutcome(Refused{}));
  reset(shell);
  EXPECT_TRUE(std::holds_alternative<Opened>(start())) << "reset lifts the throttle";
}

TEST_F(SignInTest, RandomSourceFailureRefusesAndChangesNothing) {
  // A start draws random bytes more than once. Failing from call 1 lets the first draw succeed,
  // and still nothing may be kept.
  for (const int failing_call : {0, 1}) {
    reset(shell);
    // Set back so that failing_call counts from this start and not from the previous round.
    clocks_and_random->random_calls = 0;
    clocks_and_random->fail_random_from_call = failing_call;
    EXPECT_EQ(start(), StartOutcome(Refused{})) << failing_call;
    EXPECT_FALSE(shell.pending);
    EXPECT_FALSE(shell.last_start);
  }
}

TEST_F(SignInTest, CallbackChecks) {
  // {address with STATE standing for the pending state, accepted}
  struct Case {
    std::string address;
    bool accepted;
  };
  const std::string q = "?code=" + Code + "&state=STATE";
  // The code must decode to exactly 48 letters or digits. %41 is three bytes but one decoded
  // character, A, so that row still has 48; - and _ are refused, and + decodes to a space. Scheme,
  // host and path must match after parsing, and code and state must each appear once, while an
  // unrelated extra parameter is allowed.
  const std::vector<Case> cases = {
      {"plotvane://auth" + q, true},
      {"plotvane://auth/" + q, true},
      {"PLOTVANE://auth" + q, true},      // the parser lower-cases the scheme
      {"plotvane://au\tth\n" + q, true},  // tabs and newlines are removed
      {"plotvane://auth" + q + "&extra=1", true},
      {"plotvane://auth?state=STATE&code=" + Code, true},
      {"plotvane://auth?code=%41" + Code.substr(1) + "&state=STATE", true},  // decoded value
      {"plotvane://auth:/" + q, true},  // an empty port is no port
      {"plotvanex://auth" + q, false},
      {"https://auth" + q, false},
      {"plotvane://AUTH" + q, false},  // opaque host: case kept
      {"plotvane://auth." + q, false},
      {"plotvane://other" + q, false},
      {"plotvane:auth" + q, false},
      {"plotvane:///auth" + q, false},
      {"plotvane://auth/x" + q, false},
      {"plotvane://auth//" + q, false},
      {"plotvane://auth:4242" + q, false},
      {"plotvane://user@auth" + q, false},
      {"plotvane://:secret@auth" + q, false},
      {"plotvane://auth" + q + "#", false},  // an empty fragment is still a fragment
      {"plotvane://auth" + q + "#x", false},
      {"plotvane://auth?state=STATE", false},
      {"plotvane://auth?code=" + Code, false},
      {"plotvane://auth" + q + "&code=" + Code, false},  // repeated, equal values
      {"plotvane://auth" + q + "&state=STATE", false},
      {"plotvane://auth?code=" + Code.substr(1) + "&state=STATE", false},  // 47
      {"plotvane://auth?code=" + Code + "x&state=STATE", false},           // 49
      {"plotvane://auth?code=-" + Code.substr(1) + "&state=STATE", false},
      {"plotvane://auth?code=_" + Code.substr(1) + "&state=STATE", false},
      {"plotvane://auth?code=+" + Code.substr(1) + "&state=STATE", false},  // a space
      {"plotvane://auth?code=" + Code + "&state=STATEx", false},
      {"plotvane://auth?code=" + Code + "&state=", false},
  };
  for (const auto& c : cases) {
    reset(shell);
    const std::string state = started();
    std::string address = c.address;
    // Replaces each occurrence, so the row that repeats the state holds two equal, correct values
    // and is refused for the repetition alone. 5 is the length of STATE.
    for (std::size_t at; (at = address.find("STATE")) != std::string::npos;)
      address.replace(at, 5, state);
    const auto finish = deliver(address);
    EXPECT_EQ(finish.has_value(), c.accepted) << address;
    if (!c.accepted) {
      // A refused address leaves the sign-in in place; the right one still works.
      ASSERT_TRUE(shell.pending) << address;
      EXPECT_EQ(shell.pending->state, state);
      EXPECT_FALSE(shell.expected_finish);
      EXPECT_TRUE(deliver(callback(state))) << address;
    }
  }
}

TEST_F(SignInTest, AcceptedCallbackConsumesTheSignInAndExpectsItsFinish) {
  const std::string state = started();
  const std::string verifier = shell.pending->verifier;
  const auto finish = deliver(callback(state));
  ASSERT_TRUE(finish);
  // The code and verifier sit in the fragment, which a browser does not send to the server with
  // the request.
  const std::string expected = service("/app-connect/finish#code=" + Code + "&v=" + verifier);
  EXPECT_EQ(finish->href(), expected);
  EXPECT_EQ(shell.expected_finish, expected);
  EXPECT_FALSE(shell.pending);
  EXPECT_FALSE(deliver(callback(state))) << "a state is accepted once";

  // Exactly the expected address, once; near misses leave it expected.
  EXPECT_FALSE(check_finish(shell, parse_url(expected + "x")));
  // The right code without the verifier is refused as well, and both failed checks leave the
  // expectation for the real address.
  EXPECT_FALSE(check_finish(shell, parse_url(service("/app-connect/finish#code=" + Code))));
  EXPECT_TRUE(shell.expected_finish);
  EXPECT_TRUE(check_finish(shell, parse_url(expected)));
  EXPECT_FALSE(shell.expected_finish);
  EXPECT_FALSE(check_finish(shell, parse_url(expected)));
}

TEST_F(SignInTest, CallbackAgainstTheLifetime) {
  std::string state = started();
  clocks_and_random->advance(600s);
  EXPECT_TRUE(deliver(callback(state))) << "600 s is still valid";

  reset(shell);
  state = started();
  // advance moves both clocks, so one second over the 600 s lifetime expires the sign-in.
  clocks_and_random->advance(601s);
  EXPECT_FALSE(deliver(callback(state)));
  EXPECT_FALSE(shell.pending) << "the expired sign-in is removed";

  reset(shell);
  state = started();
  // Only the wall clock moves, to 1 s before the recorded start. That counts as expired although
  // no time has passed on the steady clock.
  clocks_and_random->wall -= 1s;
  EXPECT_FALSE(deliver(callback(state)));
  EXPECT_FALSE(shell.pending);

  // Any delivered address, even one that is no callback, removes an expired sign-in.
  reset(shell);
  started();
  clocks_and_random->advance(601s);
  EXPECT_FALSE(deliver("https://example.test/"));
  EXPECT_FALSE(shell.pending);
}

TEST_F(SignInTest, NewerAcceptedCallbackReplacesTheExpectedFinish) {
  const auto first = deliver(callback(started()));
  // Accepting a callback does not lift the throttle, so the second start needs the full 3 s.
  clocks_and_random->advance(3s);
  // A different code of the same length keeps the two finish addresses apart.
  const auto second = deliver(callback(started(), std::string(48, 'Z')));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(shell.expected_finish, std::string(second->href()));
  // Only one finish is expected at a time: the first address was never loaded, yet it is refused
  // once the second callback is accepted.
  EXPECT_FALSE(check_finish(shell, *first));
}

}  // namespace
}  // namespace signin
