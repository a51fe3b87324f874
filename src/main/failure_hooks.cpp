#include "main/failure_hooks.h"

#include <optional>
#include <string>

#include "main/platform_app_handle.h"
#include "platform/window.h"

namespace app {
namespace {

// At once, from the engine's signal, as its own error page would be: a
// load asked for after the failure then wins over this one, not the other
// way round (see WebViewWindow::navigate).
void load_now(const platform::App& app, const std::optional<std::string>& address) {
  if (!address) return;
  if (auto window = app.window(MainLabel)) (void)window->navigate(*address);
}

}  // namespace

platform::FailureHooks failure_hooks(const platform::App& app,
                                     const std::shared_ptr<Recovery>& recovery) {
  platform::FailureHooks hooks;
  hooks.load_failed = [app, recovery](const std::string& uri, platform::LoadFailure why) {
    auto page = recovery->load_failed(uri, why);
    if (!page) return false;
    load_now(app, page);
    return true;
  };
  hooks.web_process_ended = [app, recovery](const std::string& shown, platform::WebProcessEnd why) {
    load_now(app, recovery->web_process_ended(shown, why, Recovery::Clock::now()));
  };
  hooks.network_back = [app, recovery] {
    auto window = app.window(MainLabel);
    if (window) load_now(app, recovery->network_back(window->uri()));
  };
  return hooks;
}

}  // namespace app
