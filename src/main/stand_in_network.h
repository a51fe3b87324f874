// Test builds: the stand-in service's network for the web view.
#pragma once

#include <optional>

#include "platform/test_network.h"

namespace app {

// In a test build, the proxy named by $PLOTVANE_TEST_PROXY (a loopback
// address that refuses everything when unset, so a test build never
// reaches the real service) and the stand-in's certificate for the
// service's hosts. Nothing in a release build, which reads no environment.
std::optional<platform::TestNetwork> stand_in_network();

}  // namespace app
