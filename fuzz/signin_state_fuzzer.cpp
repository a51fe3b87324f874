// Drives the navigation policy and the callback check through a sequence of
// starts, callbacks, finishes, commands, arbitrary addresses and clock
// changes, and checks after every step that
//   - a new pending sign-in appears only from a start, with a fresh state;
//   - a state is accepted at most once, and only the pending one;
//   - a finish address loads only when it is exactly the expected one, and
//     consumes it;
//   - the waiting-page flag follows exactly the main frame's commits: a
//     decision never moves it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <variant>

#include "config/build_config.h"
#include "signin/navigation_policy.h"
#include "signin/query.h"
#include "signin/sign_in.h"
#include "url/percent_encoding.h"
#include "url/utf8.h"

namespace {

using namespace std::chrono_literals;

// Aborts rather than asserts, so the checks also hold in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// The time and randomness that the shell sees, under the fuzzer's control. The wall clock starts
// far from its epoch: 200 steps back of 700 s each are about 39 hours, against 500000.
struct World {
  std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + 1000h;
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + 500000h;
  std::uint64_t draws = 0;
  bool random_fails = false;
};

// Each closure holds its own shared pointer, so the world outlives whatever keeps the closures,
// and a change the Driver makes later shows in the shell's next reading.
signin::ClocksAndRandom clocks_and_random_for(const std::shared_ptr<World>& world) {
  signin::ClocksAndRandom clocks_and_random;
  clocks_and_random.steady_now = [world] { return world->steady; };
  clocks_and_random.system_now = [world] { return world->wall; };
  clocks_and_random.random = [world](std::span<std::uint8_t> out) {
    if (world->random_fails) return false;
    const std::uint64_t draw = ++world->draws;  // every draw differs
    // Byte i is a counter byte mixed with a constant for its position: draw 1 gives 1, 37, 74 and
    // so on. The mixing can be undone, so different counters give different output in any buffer
    // of at least 8 bytes.
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>((draw >> (8 * (i % 8))) ^ (i * 37));
    return true;
  };
  return clocks_and_random;
}

// Written apart from the policy: the host without trailing dots on the
// service's domain, and the decoded, lower-cased path with slashes merged
// starting with the finish path.
bool looks_like_finish(const url::Url& address) {
  const auto host = address.host();
  if (!host) return false;
  std::string h(*host);
  while (!h.empty() && h.back() == '.') h.pop_back();
  const std::string domain(config::ServiceHost);
  // The dot in the suffix keeps out a longer name that merely ends in the same letters. The scheme
  // is not looked at, so http addresses count too.
  if (h != domain && !(h.size() > domain.size() && h.ends_with("." + domain))) return false;
  // Decoding comes before the merging below, so an encoded slash is lower-cased and merged like a
  // plain one: "/APP-Connect%2f/finish" ends as "/app-connect/finish".
  std::string path = url::utf8_decode_lossy(url::percent_decode(address.path()));
  std::string merged;
  for (char c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c == '/' && !merged.empty() && merged.back() == '/') continue;
    merged += c;
  }
  if (!merged.starts_with("/")) merged.insert(0, "/");
  // The slash in the second test lets "/app-connect/finish/x" count but not
  // "/app-connect/finished".
  return merged == "/app-connect/finish" || merged.starts_with("/app-connect/finish/");
}

// Owns one shell and plays fuzzer-chosen steps on it. navigate() and deliver() copy the shell's
// state before each call and compare it afterwards; the helpers above them only build address
// text, which may be refused without failing a check.
class Driver {
 public:
  explicit Driver(FuzzedDataProvider& in)
      : in_(in), world_(std::make_shared<World>()), shell_(clocks_and_random_for(world_)) {}

  void step() {
    switch (in_.ConsumeIntegralInRange(0, 9)) {
      case 0:
        advance();
        break;
      case 1:
        navigate(start_address());
        break;
      case 2:
        navigate(in_.ConsumeRandomLengthString(200));
        break;
      case 3:
        deliver(valid_callback());
        break;
      case 4:
        deliver(in_.ConsumeRandomLengthString(200));
        break;
      case 5:
        navigate(finish_like());
        break;
      case 6:
        navigate(command_address());
        break;
      case 7:
        navigate(std::string(config::WaitingPageUrl));
        break;
      case 8:
        world_->random_fails = in_.ConsumeBool();
        break;
      case 9:
        deliver(mutated_callback());
        break;
    }
  }

 private:
  // Moves the steady clock forward by up to 700 seconds and never back, as a real one behaves.
  void advance() {
    const auto by =
        std::chrono::nanoseconds(in_.ConsumeIntegralInRange<std::int64_t>(0, 700'000'000'000));
    world_->steady += by;
    // The wall clock usually follows, but may jump either way.
    if (in_.ConsumeBool()) {
      world_->wall += by;
    } else {
      world_->wall += std::chrono::nanoseconds(
          in_.ConsumeIntegralInRange<std::int64_t>(-700'000'000'000, 700'000'000'000));
    }
  }

  // The list must not be empty, or size() - 1 would wrap round.
  std::string pick(std::initializer_list<std::string> options) {
    const std::size_t i = in_.ConsumeIntegralInRange<std::size_t>(0, options.size() - 1);
    return *(options.begin() + i);
  }

  std::string start_address() {
    const std::string host(config::ServiceHost);
    return pick({"https://", "http://", "HTTPS://"}) +
           pick({host, "www." + host, host + ".", "x." + host}) +
           pick({"/app-connect/start", "/app-connect/start/", "/app-connect/start//",
                 "/app-connect/Start"}) +
           pick({"", "?mode=signup", "?mode=signup&x", "#frag"});
  }

  std::string command_address() {
    return pick({"https://", "http://"}) + std::string(config::ShellCommandHost) + pick({"", "."}) +
           pick({"/here", "/reopen", "/cancel", "/here/", "/other"}) + pick({"", "?q", "#f"});
  }

  std::string code() {
    if (in_.ConsumeBool())
      return std::string(48, 'a' + static_cast<char>(in_.ConsumeIntegralInRange(0, 25)));
    return in_.ConsumeRandomLengthString(60);
  }

  // Only carries the right state while a sign-in is pending, and code() may still give text of any
  // shape, so acceptance is not certain.
  std::string valid_callback() {
    const std::string state =
        shell_.pending ? shell_.pending->state : in_.ConsumeRandomLengthString(50);
    return "plotvane://auth?code=" + code() + "&state=" + state;
  }

  // Up to four characters are inserted, possibly none, so the callback can also arrive unchanged.
  std::string mutated_callback() {
    std::string text = valid_callback();
    if (text.empty()) return text;
    const std::size_t at = in_.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
    text.insert(at, in_.ConsumeRandomLengthString(4));
    return text;
  }

  // Gives the expected finish address, exact or with one byte overwritten, or else a spelling that
  // resembles it. The exact one is needed to reach the accepting path, which random text would
  // hardly find.
  std::string finish_like() {
    const std::string host(config::ServiceHost);
    if (shell_.expected_finish && in_.ConsumeBool()) {
      std::string text = *shell_.expected_finish;
      if (in_.ConsumeBool() && !text.empty()) {
        text[in_.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1)] =
            in_.ConsumeIntegral<char>();
      }
      return text;
    }
    return pick({"https://", "http://"}) + pick({host, "www." + host, "a.b." + host, host + "."}) +
           pick({"/app-connect/finish", "/APP-Connect/finish", "//app-connect///finish",
                 "/app%2Dconnect/finish", "/app-connect/finish/x", "/app-connect%2ffinish"}) +
           "#code=" + code() + "&v=" + in_.ConsumeRandomLengthString(50);
  }

  void commit(const url::Url& address) {
    signin::note_main_frame_commit(shell_, address);
    check(shell_.on_waiting_page == (address.href() == config::WaitingPageUrl));
  }

  void navigate(const std::string& text) {
    const auto address = url::parse(text);
    if (!address) return;
    // Copied, not referenced, because the decision below may clear or replace these values.
    const auto expected_before = shell_.expected_finish;
    const std::optional<std::string> state_before =
        shell_.pending ? std::optional(shell_.pending->state) : std::nullopt;
    const bool waiting_before = shell_.on_waiting_page;

    const signin::NavDecision decision = signin::decide_navigation(shell_, *address);
    const bool allowed = std::holds_alternative<signin::Allow>(decision);

    if (expected_before && !shell_.expected_finish) {
      // Consumed only by a match, or forgotten by the reset of "/here" and "/cancel".
      const bool matched = allowed && address->href() == *expected_before;
      // A reset also clears the pending sign-in and the last start, so losing the expected address
      // while either remains fails the check.
      const bool was_reset = (std::holds_alternative<signin::ShowSignInHere>(decision) ||
                              std::holds_alternative<signin::ShowChart>(decision)) &&
                             !shell_.pending && !shell_.last_start;
      check(matched || was_reset);
    }
    if (allowed && looks_like_finish(*address)) {
      check(expected_before && address->href() == *expected_before && !shell_.expected_finish);
    }
    // Has to run before commit(), which may rightly move the flag.
    check(shell_.on_waiting_page == waiting_before);
    // An allowed load may or may not go on to commit in the main frame.
    if (allowed && in_.ConsumeBool()) commit(*address);

    if (const auto* open = std::get_if<signin::OpenBrowserAndWait>(&decision)) {
      check(shell_.pending && shell_.pending->browser_url == open->address);
      // insert() reports false for a state already in the set, so a repeat from any earlier step
      // aborts.
      check(issued_.insert(shell_.pending->state).second);  // a fresh state every time
    } else if (const auto* reopen = std::get_if<signin::OpenBrowser>(&decision)) {
      // Reopening must reuse the sign-in that was already there. With none before, `state_before`
      // is empty, equals no string, and the check fails.
      check(shell_.pending && shell_.pending->state == state_before &&
            reopen->address == shell_.pending->browser_url);
    } else if (shell_.pending) {
      // The sign-in may have gone, but one that remains must be the same as before.
      check(shell_.pending->state == state_before);  // nothing else makes a sign-in
    }
  }

  void deliver(const std::string& text) {
    const auto address = url::parse(text);
    if (!address) return;
    const std::optional<std::string> state_before =
        shell_.pending ? std::optional(shell_.pending->state) : std::nullopt;
    // Acceptance clears the pending sign-in, so its verifier has to be saved first for the
    // comparison below.
    const std::string verifier_before = shell_.pending ? shell_.pending->verifier : std::string();

    const auto finish = signin::handle_callback(shell_, *address);
    if (finish) {
      const auto state = signin::single_query_value(*address, "state");
      // Two empty optionals compare equal, so the first test is needed to refuse a callback that
      // has no state.
      check(state && state == state_before);
      check(accepted_.insert(*state).second);
      check(!shell_.pending);
      check(shell_.expected_finish == finish->href());
      check(finish->href().ends_with("&v=" + verifier_before));
    } else if (shell_.pending) {
      // A refused callback must not put another sign-in in place of the pending one.
      check(shell_.pending->state == state_before);
    }
  }

  FuzzedDataProvider& in_;
  // Declared before `shell_`, since members are initialised in this order and the shell's clocks
  // are built from it.
  std::shared_ptr<World> world_;
  signin::Shell shell_;
  std::set<std::string> issued_;
  std::set<std::string> accepted_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Driver driver(in);
  // Stops when the input runs out, as the provider would then give only the lowest values and each
  // step would be advance() by zero. A new Driver for each input keeps runs independent, so a
  // failure can be replayed.
  for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) driver.step();
  return 0;
}
