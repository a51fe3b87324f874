/*
 * With PLOTVANE_TEST_HOOKS set, sends the default network session through a proxy and accepts one
 * certificate for a fixed list of hosts. Without it the same function is empty, so callers need no
 * condition of their own.
 */
#include "platform/test_network.h"

#include "config/build_config.h"

#if PLOTVANE_TEST_HOOKS
#include <webkit/webkit.h>

#include <array>
#include <string>

#include "platform/glib_ptr.h"
#endif

namespace platform {

#if PLOTVANE_TEST_HOOKS
namespace {

// Every host the stand-in answers as; nothing else is trusted with its certificate.
std::array<std::string, 4> stand_in_hosts() {
  const std::string service(config::ServiceHost);
  return {service, "www." + service, "other." + service, "evil.example"};
}

}  // namespace

void apply_test_network_settings() {
  WebKitNetworkSession* session = webkit_network_session_get_default();
  const std::string proxy(config::TestProxy);
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);

  const std::string path(config::TestCertificate);
  GErrorOut error;
  auto certificate = adopt_ref(g_tls_certificate_new_from_file(path.c_str(), error.out()));
  // The proxy set above stays in force even when the certificate cannot be loaded; the error is
  // freed unread by GErrorOut.
  if (!certificate) return;  // no stand-in running: nothing to trust
  for (const auto& host : stand_in_hosts())
    webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host.c_str());
}

#else

void apply_test_network_settings() {}

#endif

}  // namespace platform
