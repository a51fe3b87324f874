// How a test build's web view reaches the stand-in service. The platform
// only applies what it is given; the application decides whether to.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TestNetwork {
  std::string proxy;                       // e.g. "http://127.0.0.1:PORT"
  std::string certificate_path;            // PEM of the stand-in's leaf
  std::vector<std::string> trusted_hosts;  // the leaf is trusted for these only
};

// Main thread, before the first web view: sends the default network
// session through the proxy and trusts the certificate for the given hosts
// only. A certificate that cannot be read is trusted for nothing.
void apply_test_network(const TestNetwork& network);

}  // namespace platform
