// Test builds only: how the web view reaches the stand-in service.
#pragma once

namespace platform {

// Main thread, before the first web view: sends the default network
// session through the test proxy and trusts the stand-in's certificate for
// the stand-in's hosts only. Does nothing in a release build.
void apply_test_network_settings();

}  // namespace platform
