/*
 * Turns a deep-link event into decoded links and passes them to the sign-in code. The returned
 * closure shares ownership of one application handle, so copies of the listener use the same one.
 */
#include "main/link_listener.h"

#include <memory>

#include "main/platform_app_handle.h"
#include "signin/deep_link_payload.h"
#include "signin/deep_links.h"

namespace app {

platform::DeepLinkFacility::Listener link_listener(platform::App app) {
  auto handle = std::make_shared<PlatformAppHandle>(std::move(app));
  return [handle](const platform::DeepLinkEvent& event) {
    auto links = signin::decode_deep_link_payload(event.payload);
    if (!links) return;
    signin::handle_deep_links(*handle, *links);
  };
}

}  // namespace app
