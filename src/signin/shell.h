// The session state of the sign-in and navigation code: one per process,
// behind one mutex (base::Guarded). Every function here takes the Shell
// already locked by its caller.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "signin/clocks_and_random.h"

namespace signin {

inline constexpr std::chrono::seconds PendingLifetime{600};
inline constexpr std::chrono::seconds StartThrottle{3};

// A browser sign-in under way. Created whole, never changed, and moved (not
// copied) out of the Shell when its callback is accepted, so that a state
// is accepted at most once.
struct PendingSignIn {
  std::string state;        // 43 base64url characters, sent to the browser
  std::string verifier;     // 43 base64url characters, never sent to the browser
  std::string browser_url;  // kept so the same sign-in can be opened again
  std::chrono::steady_clock::time_point started_at;
  std::chrono::system_clock::time_point started_wall;

  PendingSignIn(std::string state, std::string verifier, std::string browser_url,
                std::chrono::steady_clock::time_point started_at,
                std::chrono::system_clock::time_point started_wall)
      : state(std::move(state)),
        verifier(std::move(verifier)),
        browser_url(std::move(browser_url)),
        started_at(started_at),
        started_wall(started_wall) {}
  PendingSignIn(const PendingSignIn&) = delete;
  PendingSignIn& operator=(const PendingSignIn&) = delete;
  PendingSignIn(PendingSignIn&&) = default;
  PendingSignIn& operator=(PendingSignIn&&) = default;
};

struct Shell {
  Shell() = default;  // the system's clocks and random source
  explicit Shell(ClocksAndRandom clocks_and_random)
      : clocks_and_random(std::move(clocks_and_random)) {}

  std::optional<PendingSignIn> pending;
  // The one finish address the main web view may load next, serialized.
  std::optional<std::string> expected_finish;
  // When the last new sign-in was created; outlives the sign-in itself.
  std::optional<std::chrono::steady_clock::time_point> last_start;
  // Whether the main frame's last committed load is the waiting page.
  bool on_waiting_page = false;

  ClocksAndRandom clocks_and_random;
};

// Past PendingLifetime on either clock, or the wall clock set back before the start.
bool is_expired(const PendingSignIn& pending, std::chrono::steady_clock::time_point now,
                std::chrono::system_clock::time_point wall_now);
// The same, reading the Shell's clocks.
bool is_expired(const Shell& shell, const PendingSignIn& pending);

// Drops the pending sign-in if it has expired; nothing else changes.
void expire_stale(Shell& shell);

// Forgets the pending sign-in, the start throttle and the expected finish
// address; leaves on_waiting_page alone.
void reset(Shell& shell);

}  // namespace signin
