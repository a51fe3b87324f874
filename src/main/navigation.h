// The main web view's navigation hook: the platform's URI text, parsed,
// put to the navigation policy.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/recovery.h"
#include "platform/window/window.h"

namespace app {

// Holds its own clone of the application handle. A URI that does not parse
// is refused. The error page's commands go to `recovery` first.
platform::NavigationHook navigation_hook(const platform::App& app,
                                         const std::shared_ptr<Recovery>& recovery);

// Told of the shell's own links the main window's top frame was sent to
// (FailureHooks::cannot_show): announced to the link listener, as the
// desktop's delivery of them would be, while the window shows a page of
// the service's.
std::function<void(const std::string& uri)> own_links_hook(platform::App app);

// Tells the sign-in code what the main web view's top-level frame shows.
platform::CommitHook commit_hook(platform::App app);

}  // namespace app
