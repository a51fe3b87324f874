#include "main/navigation.h"

#include <memory>
#include <optional>
#include <string>

#include "config/build_config.h"
#include "main/platform_app_handle.h"
#include "signin/handle_navigation.h"

namespace app {

platform::NavigationHook navigation_hook(const platform::App& app,
                                         const std::shared_ptr<Recovery>& recovery) {
  const signin::AppHandlePtr handle = std::make_shared<PlatformAppHandle>(app);
  return [app, handle, recovery](const platform::NavigationRequest& request) {
    auto address = url::parse(request.uri);
    if (!address) return false;
    if (request.new_window) {
      signin::handle_new_window(handle, *address, request.by_user);
      return false;
    }
    if (address->scheme() == config::DeepLinkScheme) {
      // The shell's own link, followed in its window, goes where the
      // desktop would deliver it; once this decision has been answered.
      app.post_to_main([app, uri = request.uri] { app.deep_link().announce({uri}); });
      return false;
    }
    if (is_shell_command(*address)) {
      // Whether the error page is what the window shows is asked of the
      // window's record of its committed page: a page cannot claim it, nor
      // the page it replaces while the error page loads or after it stopped.
      auto window = app.window(MainLabel);
      if (auto target =
              window ? recovery->command(address->path(), window->shown()) : std::nullopt) {
        app.post_to_main([app, target = std::move(*target)] {
          if (auto main = app.window(MainLabel)) (void)main->navigate(target);
        });
        return false;
      }
    }
    return signin::handle_navigation(handle, *address);
  };
}

platform::CommitHook commit_hook(platform::App app) {
  const signin::AppHandlePtr handle = std::make_shared<PlatformAppHandle>(std::move(app));
  return [handle](const std::string& uri) {
    // An address that does not parse is not the waiting page either.
    auto address = url::parse(uri);
    signin::handle_main_frame_commit(handle, address ? *address : url::Url{});
  };
}

}  // namespace app
