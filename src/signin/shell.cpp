/*
 * Ages the pending sign-in on two clocks and clears session state; expiry takes effect only when a
 * caller asks.
 */
#include "signin/shell.h"

namespace signin {

bool is_expired(const PendingSignIn& pending, std::chrono::steady_clock::time_point now,
                std::chrono::system_clock::time_point wall_now) {
  if (now - pending.started_at > PendingLifetime) return true;
  // A wall clock set back cannot vouch for the age of the sign-in.
  if (wall_now < pending.started_wall) return true;
  // On Linux the steady clock can stand still during suspend; the wall clock still counts that
  // time.
  return wall_now - pending.started_wall > PendingLifetime;
}

bool is_expired(const Shell& shell, const PendingSignIn& pending) {
  const auto now = shell.clocks_and_random.steady_now();
  const auto wall_now = shell.clocks_and_random.system_now();
  return is_expired(pending, now, wall_now);
}

void expire_stale(Shell& shell) {
  if (shell.pending && is_expired(shell, *shell.pending)) shell.pending.reset();
}

void reset(Shell& shell) {
  shell.pending.reset();
  // Otherwise a new start within 3 seconds would be refused, with nothing pending.
  shell.last_start.reset();
  shell.expected_finish.reset();
}

}  // namespace signin
