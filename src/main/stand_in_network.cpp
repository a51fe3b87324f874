/*
 * Chooses at compile time between a network description for tests, built from the environment and
 * the build configuration, and an empty optional.
 */
#include "main/stand_in_network.h"

#include "config/build_config.h"

#if PLOTVANE_TEST_HOOKS
#include <cstdlib>
#include <string>
#endif

namespace app {

std::optional<platform::TestNetwork> stand_in_network() {
#if PLOTVANE_TEST_HOOKS
  const char* proxy = std::getenv(std::string(config::TestProxyVariable).c_str());
  const std::string service(config::ServiceHost);
  // An empty variable counts as unset: both give the loopback proxy.
  return platform::TestNetwork{
      .proxy = proxy && *proxy ? proxy : "http://127.0.0.1:9",
      .certificate_path = std::string(config::TestCertificate),
      .trusted_hosts = {service, "www." + service, "other." + service, "evil.example"},
  };
#else
  return std::nullopt;
#endif
}

}  // namespace app
