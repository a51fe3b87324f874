#include "main/navigation.h"

#include <memory>

#include "main/platform_app_handle.h"
#include "signin/handle_navigation.h"

namespace app {

platform::NavigationHook navigation_hook(platform::App app) {
  signin::AppHandlePtr handle = std::make_shared<PlatformAppHandle>(std::move(app));
  return [handle](const std::string& uri) {
    auto address = url::parse(uri);
    if (!address) return false;
    return signin::handle_navigation(handle, *address);
  };
}

}  // namespace app
