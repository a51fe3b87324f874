#include "main/navigation.h"

#include <memory>
#include <optional>
#include <string>

#include "config/build_config.h"
#include "main/platform_app_handle.h"
#include "signin/handle_navigation.h"
#include "signin/link_policy.h"
#include "signin/navigation_policy.h"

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
    // The engine cannot show the shell's own links: the top frame's come
    // back through own_links_hook, a frame's end in the frame. Which frame
    // asked is known only that way.
    if (address->scheme() == config::DeepLinkScheme) return true;
    if (signin::is_other_programs_scheme(address->scheme())) {
      // Another program's link goes to it when the user followed it, never
      // when the page did by itself.
      if (request.by_user) handle->open_in_browser(address->href());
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

std::function<void(const std::string&)> own_links_hook(platform::App app) {
  return [app = std::move(app)](const std::string& uri) {
    auto address = url::parse(uri);
    if (!address || address->scheme() != config::DeepLinkScheme) return;
    // Only a page of the service's own may hand the shell a link of its
    // scheme, as the desktop's delivery of it does.
    auto window = app.window(MainLabel);
    auto shown = window ? url::parse(window->shown()) : std::nullopt;
    if (!shown || !signin::is_service_page(*shown)) return;
    app.post_to_main([app, uri] { app.deep_link().announce({uri}); });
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
