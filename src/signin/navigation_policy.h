#pragma once

#include "signin/nav_decision.h"
#include "signin/shell.h"
#include "url/url.h"

namespace signin {

// Decides one navigation over the locked Shell. May change the Shell (start
// a sign-in, consume the expected finish address, note the waiting page) but
// does nothing visible: the caller carries the decision out after unlocking.
NavDecision decide_navigation(Shell& shell, const url::Url& address);

}  // namespace signin
