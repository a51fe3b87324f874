// A second launch of the application: it brings the main window forward.
#pragma once

#include <string>
#include <vector>

#include "platform/app/app.h"

namespace app {

// The arguments and working directory are never read: a second launch
// neither navigates nor signs in (its links arrive as deep-link events).
void on_second_launch(const platform::App& app, const std::vector<std::string>& args,
                      const std::string& cwd);

}  // namespace app
