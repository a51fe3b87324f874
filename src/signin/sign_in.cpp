/*
 * Carries one browser sign-in through the Shell in three steps. start_sign_in stores the pending
 * sign-in and builds the browser address from its state and the verifier's challenge, never the
 * verifier itself. handle_callback trades a callback with the matching state for a finish address
 * and records it as expected. check_finish then lets exactly that address through and clears it.
 */
#include "signin/sign_in.h"

#include <algorithm>

#include "config/build_config.h"
#include "signin/query.h"
#include "signin/tokens.h"

namespace signin {

namespace {

constexpr std::size_t CodeLength = 48;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Letters and digits need no escaping, so handle_callback can paste the code into the finish
// fragment as it stands.
bool valid_code(std::string_view code) {
  return code.size() == CodeLength && std::ranges::all_of(code, is_ascii_alnum);
}

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guessed state was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

StartOutcome start_sign_in(Shell& shell, const url::Url& start_address) {
  expire_stale(shell);
  // expire_stale leaves last_start alone, so a sign-in dropped because the wall clock was set back
  // still counts for the throttle; the answer is then Refused.
  if (shell.last_start &&
      shell.clocks_and_random.steady_now() - *shell.last_start < StartThrottle) {
    if (shell.pending) return AlreadyWaiting{};
    return Refused{};
  }
  // Both tokens are drawn before pending or last_start is written, so a failing random source
  // leaves a live earlier sign-in usable.
  auto verifier = random_token(shell.clocks_and_random);
  if (!verifier) return Refused{};
  auto state = random_token(shell.clocks_and_random);
  if (!state) return Refused{};
  const bool sign_up = start_address.query() == "mode=signup";

  std::string browser_url(config::ServiceOrigin);
  browser_url += "/app-connect?challenge=";
  browser_url += pkce_s256_challenge(*verifier);
  browser_url += "&state=";
  browser_url += *state;
  browser_url += "&platform=";
  browser_url += config::PlatformWord;
  if (sign_up) browser_url += "&mode=signup";

  const auto started_at = shell.clocks_and_random.steady_now();
  const auto started_wall = shell.clocks_and_random.system_now();
  // Replaces any earlier sign-in, whose state then no longer matches a callback.
  shell.pending.emplace(std::move(*state), std::move(*verifier), browser_url, started_at,
                        started_wall);
  shell.last_start = shell.clocks_and_random.steady_now();
  return Opened{std::move(browser_url)};
}

std::optional<url::Url> handle_callback(Shell& shell, const url::Url& address) {
  expire_stale(shell);
  if (address.scheme() != config::DeepLinkScheme) return std::nullopt;
  if (address.host() != "auth") return std::nullopt;
  if (!(address.path().empty() || address.path() == "/") || address.port()) return std::nullopt;
  if (!address.username().empty() || !address.password().empty() || address.fragment())
    return std::nullopt;
  // A callback that fails a check before the move below leaves a live sign-in waiting for the
  // right one.
  const auto code = single_query_value(address, "code");
  if (!code) return std::nullopt;
  const auto state = single_query_value(address, "state");
  if (!state) return std::nullopt;
  if (!valid_code(*code)) return std::nullopt;
  if (!shell.pending || is_expired(shell, *shell.pending)) return std::nullopt;
  if (!same_secret(*state, shell.pending->state)) return std::nullopt;

  // Consumed from here on, whatever follows.
  const PendingSignIn taken = std::move(*shell.pending);
  // A moved-from optional still holds a value, so it takes the reset to make pending read as
  // empty.
  shell.pending.reset();

  std::string text(config::ServiceOrigin);
  text += "/app-connect/finish#code=";
  text += *code;
  text += "&v=";
  text += taken.verifier;
  auto finish = url::parse(text);
  if (!finish) return std::nullopt;
  shell.expected_finish = std::string(finish->href());
  return finish;
}

bool check_finish(Shell& shell, const url::Url& address) {
  // A mismatch keeps the expected address, so a wrong finish address does not use it up.
  if (!shell.expected_finish || *shell.expected_finish != address.href()) return false;
  shell.expected_finish.reset();
  return true;
}

}  // namespace signin
