// The main web view's navigation hook: the platform's URI text, parsed,
// put to the navigation policy.
#pragma once

#include <memory>

#include "main/recovery.h"
#include "platform/window/window.h"

namespace app {

// Holds its own clone of the application handle. A URI that does not parse
// is refused. The error page's commands go to `recovery` first.
platform::NavigationHook navigation_hook(const platform::App& app,
                                         const std::shared_ptr<Recovery>& recovery);

// Tells the sign-in code what the main web view's top-level frame shows.
platform::CommitHook commit_hook(platform::App app);

}  // namespace app
