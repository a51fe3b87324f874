// The main web view's navigation hook: the platform's URI text, parsed,
// put to the navigation policy.
#pragma once

#include "platform/window.h"

namespace app {

// Holds its own clone of the application handle. A URI that does not parse
// is refused.
platform::NavigationHook navigation_hook(platform::App app);

// Tells the sign-in code what the main web view's top-level frame shows.
platform::CommitHook commit_hook(platform::App app);

}  // namespace app
