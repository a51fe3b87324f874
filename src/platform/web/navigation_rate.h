// How fast the main frame's address moves. Each same-document navigation
// (a fragment, history.pushState) costs the UI process a policy decision, a
// history entry and an address change, and the engine takes them as fast
// as a page makes them: a page setting location.hash in a loop freezes the
// window and grows the UI process without end. A page that moves its
// address faster than any page needs is stopped: its web process is ended,
// and the window shows the shell's page saying so.
#pragma once

#include <chrono>
#include <deque>

using WebKitWebView = struct _WebKitWebView;

namespace platform {

// A single-page application moves its address a few dozen times a second
// in a burst, never hundreds.
inline constexpr int MaxAddressMovesPerSecond = 250;

// The count itself, plain C++ so that unit tests drive it.
class AddressMoves {
 public:
  using Clock = std::chrono::steady_clock;
  // The address moved at `now`: true when that makes more than
  // MaxAddressMovesPerSecond within a second.
  bool too_many(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;  // within the last second, oldest first
};

// Main thread. Counts the moves of the main frame's address of `view` (its
// same-document navigations and the starts of its loads alike) for as long
// as it lives, and stops the page that moves it too fast.
void limit_address_moves(WebKitWebView* view);

// Main thread. Whether the end of the web process of `view` just reported
// was the stop of a page that moved its address too fast; asked once.
bool take_address_flood_stop(WebKitWebView* view);

}  // namespace platform
