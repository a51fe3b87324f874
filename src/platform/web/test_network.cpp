/*
 * Routes WebKit's default network session through the given proxy, then allows one certificate,
 * read from a file, for each listed host. The proxy is set first, so it applies even when the
 * certificate cannot be read.
 */
#include "platform/web/test_network.h"

#include <webkit/webkit.h>

#include "platform/glib/glib_ptr.h"

namespace platform {

void apply_test_network(const TestNetwork& network) {
  WebKitNetworkSession* session = webkit_network_session_get_default();
  // The null list exempts no host from the proxy.
  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(network.proxy.c_str(), nullptr);
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);

  GErrorOut error;
  auto certificate =
      adopt_ref(g_tls_certificate_new_from_file(network.certificate_path.c_str(), error.out()));
  if (!certificate) return;
  for (const auto& host : network.trusted_hosts)
    webkit_network_session_allow_tls_certificate_for_host(session, certificate.get(), host.c_str());
}

}  // namespace platform
