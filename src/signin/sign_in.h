// The browser sign-in hand-off: the start, the callback through the shell's
// own URL scheme, and the one finish address it lets the window load.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "signin/shell.h"
#include "url/url.h"

namespace signin {

struct Opened {
  std::string browser_url;
  bool operator==(const Opened&) const = default;
};
struct AlreadyWaiting {
  bool operator==(const AlreadyWaiting&) const = default;
};
struct Refused {
  bool operator==(const Refused&) const = default;
};
using StartOutcome = std::variant<Opened, AlreadyWaiting, Refused>;

// Creates a new pending sign-in for a start address, unless one was started
// less than StartThrottle ago or the random source fails.
StartOutcome start_sign_in(Shell& shell, const url::Url& start_address);

// Checks a delivered address against the pending sign-in. When it is the
// callback of that sign-in, consumes the sign-in and gives the finish
// address, which becomes the one expected.
std::optional<url::Url> handle_callback(Shell& shell, const url::Url& address);

// True, once, for exactly the expected finish address.
bool check_finish(Shell& shell, const url::Url& address);

}  // namespace signin
