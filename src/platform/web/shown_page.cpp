#include "platform/web/shown_page.h"

#include <webkit/webkit.h>

#include <optional>
#include <utility>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

constexpr const char* RecordKey = "plotvane-shown-page";
// Set on the view while the shell's own load request is being made.
constexpr const char* RequestingKey = "plotvane-requesting-load";

ShownPage* record_of(gpointer view) {
  return static_cast<ShownPage*>(g_object_get_data(G_OBJECT(view), RecordKey));
}

std::string engine_address(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// "load-changed" is the main frame's alone.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ShownPage* record = record_of(view);
  if (!record) return;
  if (event == WEBKIT_LOAD_STARTED) record->load_started();
  if (event == WEBKIT_LOAD_COMMITTED) record->committed(engine_address(view));
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (g_object_get_data(G_OBJECT(view), RequestingKey)) return;
  if (ShownPage* record = record_of(view))
    record->address_changed(engine_address(view), webkit_web_view_is_loading(view) != FALSE);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (ShownPage* record = record_of(view)) record->ended();
}

struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view uri) {
  const std::string text(uri);
  const GUniquePtr<GUri> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  if (!host || !*host) return std::nullopt;
  const GUniquePtr<char> scheme(g_ascii_strdown(g_uri_get_scheme(parsed.get()), -1));
  const GUniquePtr<char> lower_host(g_ascii_strdown(host, -1));
  return Origin{scheme.get(), lower_host.get(), g_uri_get_port(parsed.get())};
}

}  // namespace

void ShownPage::load_started() {
  provisional_ = true;
  requested_.reset();
}

void ShownPage::committed(std::string uri) {
  address_ = std::move(uri);
  provisional_ = false;
  requested_.reset();
}

void ShownPage::address_changed(std::string_view uri, bool loading) {
  // Once nothing loads, a load that began has ended without committing
  // (failed, stopped, or turned into a download): the page stayed.
  if (!loading) provisional_ = false;
  if (requested_) {
    if (uri == *requested_) return;
    // Any other address is the page's own again: the request was refused
    // or replaced, or the page moved meanwhile.
    requested_.reset();
  }
  if (provisional_ || address_.empty() || !same_origin(uri, address_)) return;
  address_ = std::string(uri);
}

void ShownPage::ended() {
  address_.clear();
  provisional_ = false;
  requested_.reset();
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = origin_of(a);
  return first && first == origin_of(b);
}

void keep_shown_page(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), RecordKey, new ShownPage,
                         [](gpointer p) { delete static_cast<ShownPage*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
  g_signal_connect_after(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                         nullptr);
}

void load_in(WebKitWebView* view, const std::string& uri) {
  // The engine moves its address to the request's before it returns.
  g_object_set_data(G_OBJECT(view), RequestingKey, GINT_TO_POINTER(1));
  webkit_web_view_load_uri(view, uri.c_str());
  g_object_set_data(G_OBJECT(view), RequestingKey, nullptr);
  if (ShownPage* record = record_of(view)) record->load_requested(engine_address(view));
}

std::string shown_page(WebKitWebView* view) {
  const ShownPage* record = view ? record_of(view) : nullptr;
  return record ? record->address() : std::string();
}

}  // namespace platform
