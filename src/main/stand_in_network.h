// Test builds only: the stand-in service's network for the web view.
#pragma once

#include "platform/web/test_network.h"

namespace app {

// The proxy named by $PLOTVANE_TEST_PROXY (a loopback address that refuses
// everything when unset, so a test build never reaches the real service)
// and the stand-in's certificate for the service's hosts.
platform::TestNetwork stand_in_network();

}  // namespace app
