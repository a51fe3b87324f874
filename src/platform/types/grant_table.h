// The build-time table of what pages may invoke through the page call
// channel, and the check an operation offered to pages would pass before it
// runs. The channel consults it for every call (answer_call); no operation
// is offered yet, so every call is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Who is asking: the operation, and the window, web view and page origin of the call.
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  std::string origin;  // serialized origin of the calling document, e.g. "https://plotvane.com"
};

struct PageGrant {
  std::string operation;              // "window:minimize"
  std::vector<std::string> windows;   // window labels; empty matches none
  std::vector<std::string> webviews;  // web-view labels; empty matches none
  std::vector<std::string> origins;   // exact origins; empty matches none
  bool operator==(const PageGrant&) const = default;
};

struct PageGrantTable {
  std::vector<PageGrant> allowed;
  std::vector<PageGrant> denied;  // a denial wins over any grant
  bool operator==(const PageGrantTable&) const = default;

  // True only when a grant covers the operation, window, web view and origin
  // and no denial does.
  bool permits(std::string_view operation, const CallOrigin& who) const;
};

// The platform's own catalogue of operation groups a grant may name.
struct PermissionCatalogue {
  std::vector<std::string> operations;
  bool operator==(const PermissionCatalogue&) const = default;
};

// The refusal text a page's pending call fails with.
std::string refusal_message(std::string_view operation);

}  // namespace platform
