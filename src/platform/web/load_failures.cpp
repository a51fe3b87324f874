#include "platform/web/load_failures.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <optional>

#include "platform/web/shown_page.h"

namespace platform {
namespace {

constexpr const char* HooksKey = "plotvane-failure-hooks";

FailureHooks* hooks_of(gpointer window) {
  return static_cast<FailureHooks*>(g_object_get_data(G_OBJECT(window), HooksKey));
}

// The connection's own errors; a page of the asset scheme that is not
// there (G_IO_ERROR_NOT_FOUND) and the like are not the network's.
bool is_network_io_error(int code) {
  switch (code) {
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_PARTIAL_INPUT:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

// TLS errors that say the connection went away or was garbled on the way
// (a peer that hangs up during the handshake reads as "not TLS"), rather
// than that the server's certificate or security was found wanting.
bool is_network_tls_error(int code) {
  switch (code) {
    case G_TLS_ERROR_NOT_TLS:
    case G_TLS_ERROR_EOF:
    case G_TLS_ERROR_MISC:
      return true;
    default:
      return false;
  }
}

// WebKit's own "internal error" (domain "WebKitErrorDomain", code 300; not
// in its public API), which every load in flight gets when the network
// process ends under it. The engine starts a new network process for the
// next load, so for the user the page could not be reached, and trying
// again reaches it.
bool is_engine_internal_error(const GError* error) {
  constexpr int InternalErrorCode = 300;
  return error->code == InternalErrorCode &&
         g_strcmp0(g_quark_to_string(error->domain), "WebKitErrorDomain") == 0;
}

// Nothing for a load that did not fail: replaced by another load, refused
// by the navigation hook, or turned into a download.
std::optional<LoadFailure> failure_of(const GError* error) {
  if (!error) return LoadFailure::Other;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return std::nullopt;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR)
    return std::nullopt;
  if (error->domain == G_TLS_ERROR)
    return is_network_tls_error(error->code) ? LoadFailure::Network : LoadFailure::Tls;
  if (error->domain == WEBKIT_NETWORK_ERROR)
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
                   error->code == WEBKIT_NETWORK_ERROR_TRANSPORT
               ? LoadFailure::Network
               : LoadFailure::Other;
  if (error->domain == G_IO_ERROR)
    return is_network_io_error(error->code) ? LoadFailure::Network : LoadFailure::Other;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::Network;
  // An answer cut short or garbled on the way; redirect loops and the like
  // are the site's own.
  if (g_error_matches(error, SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING) ||
      g_error_matches(error, SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_ENCODING))
    return LoadFailure::Network;
  if (is_engine_internal_error(error)) return LoadFailure::Network;
  return LoadFailure::Other;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                        gpointer window) {
  // A link of a scheme the engine cannot show: the page stays as it was,
  // and the engine's bare text never replaces it.
  FailureHooks* hooks = hooks_of(window);
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) {
    if (hooks && hooks->cannot_show) {
      try {
        hooks->cannot_show(uri ? uri : "");
      } catch (...) {
        // Nothing unwinds into WebKit.
      }
    }
    return TRUE;
  }
  auto failure = failure_of(error);
  if (!hooks || !hooks->load_failed || !failure) return FALSE;
  try {
    return hooks->load_failed(uri ? uri : "", *failure) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;  // nothing unwinds into WebKit; its own text shows
  }
}

// Handled here, the engine never offers to go on despite the certificate.
gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer window) {
  FailureHooks* hooks = hooks_of(window);
  if (!hooks || !hooks->load_failed) return FALSE;
  try {
    return hooks->load_failed(uri ? uri : "", LoadFailure::Tls) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer window) {
  FailureHooks* hooks = hooks_of(window);
  if (!hooks || !hooks->web_process_ended) return;
  WebProcessEnd why = WebProcessEnd::Crashed;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = WebProcessEnd::OutOfMemory;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) why = WebProcessEnd::EndedByShell;
  try {
    hooks->web_process_ended(shown_page(view), why);
  } catch (...) {
    // Nothing unwinds into WebKit.
  }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer window) {
  FailureHooks* hooks = hooks_of(window);
  if (!available || !hooks || !hooks->network_back) return;
  try {
    hooks->network_back();
  } catch (...) {
    // Nothing unwinds into GIO.
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  FailureHooks* hooks = hooks_of(window);
  if (event != WEBKIT_LOAD_COMMITTED || !hooks || !hooks->committed) return;
  try {
    hooks->committed(shown_page(view));
  } catch (...) {
  }
}

void on_maybe_shown(gpointer window) {
  FailureHooks* hooks = hooks_of(window);
  if (!hooks || !hooks->shown_again || !window_in_view(GTK_WINDOW(window))) return;
  try {
    hooks->shown_again();
  } catch (...) {
  }
}

void on_surface_state(GObject*, GParamSpec*, gpointer window) { on_maybe_shown(window); }

void on_map(GtkWidget* window, gpointer) {
  on_maybe_shown(window);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  constexpr const char* WatchedKey = "plotvane-failures-surface-watched";
  if (!surface || g_object_get_data(G_OBJECT(surface), WatchedKey)) return;
  g_object_set_data(G_OBJECT(surface), WatchedKey, GINT_TO_POINTER(1));
  g_signal_connect_object(surface, "notify::state", G_CALLBACK(on_surface_state), window,
                          GConnectFlags{});
}

}  // namespace

bool window_in_view(GtkWindow* window) {
  if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return true;
  auto hidden = GdkToplevelState(GDK_TOPLEVEL_STATE_MINIMIZED);
#if GTK_CHECK_VERSION(4, 12, 0)
  hidden = GdkToplevelState(hidden | GDK_TOPLEVEL_STATE_SUSPENDED);
#endif
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & hidden) == 0;
}

void watch_failures(GtkWindow* window, WebKitWebView* view, FailureHooks hooks) {
  g_object_set_data_full(G_OBJECT(window), HooksKey, new FailureHooks(std::move(hooks)),
                         [](gpointer p) { delete static_cast<FailureHooks*>(p); });
  g_signal_connect_object(view, "load-failed", G_CALLBACK(on_load_failed), window, GConnectFlags{});
  g_signal_connect_object(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), window,
                          GConnectFlags{});
  g_signal_connect_object(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                          window, GConnectFlags{});
  g_signal_connect_object(g_network_monitor_get_default(), "network-changed",
                          G_CALLBACK(on_network_changed), window, GConnectFlags{});
  g_signal_connect_object(view, "load-changed", G_CALLBACK(on_load_changed), window,
                          GConnectFlags{});
  g_signal_connect(window, "map", G_CALLBACK(on_map), nullptr);
}

}  // namespace platform
