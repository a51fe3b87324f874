#pragma once

#include <vector>

#include "signin/app_handle.h"
#include "url/url.h"

namespace signin {

// Handles the addresses of one deep-link event, in order: each is checked as
// a sign-in callback under the Shell lock; for an accepted one the main web
// view loads the finish address (from this thread, the lock released) and
// the main window is asked to take the focus. Never throws.
void handle_deep_links(AppHandle& app, const std::vector<url::Url>& addresses);

}  // namespace signin
