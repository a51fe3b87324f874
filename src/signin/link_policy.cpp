/*
 * Sorts a page's request for a new window into loading here, handing to the desktop or dropping,
 * from the address and the click alone, with no shared state.
 */
#include "signin/link_policy.h"

#include <algorithm>

#include "config/build_config.h"
#include "signin/navigation_policy.h"

namespace signin {

bool is_other_programs_scheme(std::string_view scheme) {
  // Compared whole and case-sensitively; a scheme left out of this list goes to the desktop on a
  // click.
  static constexpr std::string_view NotOthers[] = {"http",
                                                   "https",
                                                   "about",
                                                   "blob",
                                                   "data",
                                                   "javascript",
                                                   "file",
                                                   config::LocalAssetScheme,
                                                   config::DeepLinkScheme};
  return !scheme.empty() && std::ranges::find(NotOthers, scheme) == std::end(NotOthers);
}

LinkAction decide_new_window(const url::Url& address, bool by_user) {
  if (!by_user) return LinkAction::Nothing;
  const auto scheme = address.scheme();
  if (scheme == "https" || scheme == "http") {
    const auto host = address.host();
    // A missing host is tested before the dereference and counts as not the service's.
    return host && is_service_host(*host) ? LinkAction::LoadInWindow : LinkAction::HandToDesktop;
  }
  // With a click, "mailto" goes to the desktop, while "javascript" or an empty scheme opens
  // nothing.
  return is_other_programs_scheme(scheme) ? LinkAction::HandToDesktop : LinkAction::Nothing;
}

}  // namespace signin
