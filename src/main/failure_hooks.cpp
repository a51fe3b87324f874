#include "main/failure_hooks.h"

#include <optional>
#include <string>

#include "main/platform_app_handle.h"
#include "platform/window.h"

namespace app {
namespace {

// Always later: the engine is still inside the signal that reported it.
void load_later(const platform::App& app, std::optional<std::string> address) {
  if (!address) return;
  app.post_to_main([app, address = std::move(*address)] {
    if (auto window = app.window(MainLabel)) (void)window->navigate(address);
  });
}

}  // namespace

platform::FailureHooks failure_hooks(platform::App app, std::shared_ptr<Recovery> recovery) {
  platform::FailureHooks hooks;
  hooks.load_failed = [app, recovery](const std::string& uri, platform::LoadFailure why) {
    auto page = recovery->load_failed(uri, why);
    if (!page) return false;
    load_later(app, std::move(page));
    return true;
  };
  hooks.web_process_ended = [app, recovery](const std::string& shown, platform::WebProcessEnd why) {
    load_later(app, recovery->web_process_ended(shown, why, Recovery::Clock::now()));
  };
  hooks.network_back = [app, recovery] {
    auto window = app.window(MainLabel);
    if (window) load_later(app, recovery->network_back(window->uri()));
  };
  return hooks;
}

}  // namespace app
