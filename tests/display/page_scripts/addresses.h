// Addresses the page-script tests build their pages from: the service's
// own, a foreign origin, and text made safe for a query.
#pragma once

#include <glib.h>

#include <string>

#include "config/build_config.h"
#include "platform/glib/glib_ptr.h"

namespace display_test {

// `rest` (a path, with its query) on the service's own origin.
inline std::string service(const std::string& rest) {
  return "https://" + std::string(config::ServiceHost) + rest;
}
// `rest` on an origin that is nothing of the service's.
inline std::string evil(const std::string& rest) { return "https://evil.example" + rest; }

// `text` percent-encoded for a query value.
inline std::string escaped(const std::string& text) {
  const platform::GUniquePtr<char> e(g_uri_escape_string(text.c_str(), nullptr, TRUE));
  return e.get();
}

}  // namespace display_test
