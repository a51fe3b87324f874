/*
 * Describes the network that test builds use, from one environment variable and build-time
 * constants.
 */
#include "main/stand_in_network.h"

#include <cstdlib>
#include <string>

#include "config/build_config.h"

namespace app {

platform::TestNetwork stand_in_network() {
  const char* proxy = std::getenv(std::string(config::TestProxyVariable).c_str());
  const std::string service(config::ServiceHost);
  // A variable set to an empty text counts as unset and gets the loopback address too.
  return platform::TestNetwork{
      .proxy = proxy && *proxy ? proxy : "http://127.0.0.1:9",
      .certificate_path = std::string(config::TestCertificate),
      .trusted_hosts = {service, "www." + service, "other." + service, "evil.example"},
  };
}

}  // namespace app
