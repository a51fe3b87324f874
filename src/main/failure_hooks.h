// The main window's failure hooks: what the platform reports, put to the
// recovery rules, and the address they choose loaded in the window.
#pragma once

#include <memory>

#include "main/recovery.h"
#include "platform/app/app.h"
#include "platform/web/load_failures.h"

namespace app {

// Hold their own clone of the application handle and share `recovery` with
// the navigation hook, which carries out the error page's commands.
platform::FailureHooks failure_hooks(const platform::App& app,
                                     const std::shared_ptr<Recovery>& recovery);

}  // namespace app
