/*
 * Serves the embedded pages to WebKit under a URI scheme of their own. register_asset_scheme
 * installs on_request once per process; on_request passes each URI to serve_asset and turns the
 * result into a stream response or a "Not Found" error. serve_asset makes no WebKit call itself:
 * it checks the URI, picks and decompresses the page, and runs HTML through fill_page_words.
 */
#include "platform/web/asset_scheme.h"

#include <webkit/webkit.h>

#include <memory>
#include <mutex>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"
#include "platform/web/brotli.h"
#include "platform/web/page_words.h"

namespace platform {
namespace {

constexpr std::string_view IndexPath = "/index.html";

void register_once(std::string_view scheme, const EmbeddedPageTable& pages);

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& pages = *static_cast<const EmbeddedPageTable*>(data);
  auto response = serve_asset(pages, webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    const GUniquePtr<GError> error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // Read before the move below, which leaves the body's size unspecified.
  auto size = static_cast<gint64>(response->body.size());
  // WebKit may read the stream after this function has returned, so the text moves to the heap;
  // the GBytes deletes it with its last reference.
  auto* body = new std::string(std::move(response->body));
  const GUniquePtr<GBytes> bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  auto stream = adopt_ref(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = adopt_ref(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void register_once(std::string_view scheme, const EmbeddedPageTable& pages) {
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string name(scheme);
  webkit_security_manager_register_uri_scheme_as_local(
      webkit_web_context_get_security_manager(context), name.c_str());
  // The handler gets its own copy of the table, deleted with the registration, so the caller's may
  // go. The compressed bytes are only spans in that copy and must outlive it.
  auto* served = new EmbeddedPageTable(pages);
  webkit_web_context_register_uri_scheme(context, name.c_str(), on_request, served, [](gpointer p) {
    delete static_cast<EmbeddedPageTable*>(p);
  });
}

}  // namespace

std::optional<AssetResponse> serve_asset(const EmbeddedPageTable& pages, std::string_view uri) {
  // Escapes are kept as written, so a path "/a%20b" is looked up under just that key.
  const GUniquePtr<GUri> parsed(
      g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed.get());
  if (!host || g_ascii_strcasecmp(host, "localhost") != 0 || g_uri_get_port(parsed.get()) != -1 ||
      g_uri_get_userinfo(parsed.get()))
    return std::nullopt;
  auto page = pages.find(std::string_view(g_uri_get_path(parsed.get())));
  // An unknown path gets the index page, so a mistyped "/abuot.html" is no error. Nothing is
  // returned only for a refused URI, a table without an index, or a page that does not decompress.
  if (page == pages.end()) page = pages.find(IndexPath);
  if (page == pages.end()) return std::nullopt;
  auto body = brotli_decompress(page->second.brotli);
  if (!body) return std::nullopt;
  if (page->second.mime_type == "text/html")
    *body = fill_page_words(*body, translate_word, catalogue_language());
  return AssetResponse{std::move(*body), std::string(page->second.mime_type) + "; charset=utf-8"};
}

void register_asset_scheme(std::string_view scheme, const EmbeddedPageTable& pages) {
  assert_main_thread();
  // WebKit takes one handler per scheme for the life of the process; a
  // later run of an application in the same process (tests) serves the
  // same constant pages.
  static std::once_flag registered;
  // Only the first call's scheme and pages count; the arguments of later calls are ignored.
  std::call_once(registered, [&] { register_once(scheme, pages); });
}

}  // namespace platform
