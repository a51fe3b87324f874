// The local asset origin: the embedded pages served under a URI scheme of
// the application's own, on the host "localhost" only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types/context.h"

namespace platform {

struct AssetResponse {
  std::string body;
  std::string content_type;  // "text/html; charset=utf-8"
};

// What the origin answers for a request to `uri`: the page at its path, or
// the index page for a path that names none, with its words in the
// language of the shell's catalogue. Nothing for another host, a
// URI that does not parse, or a page that does not decompress.
std::optional<AssetResponse> serve_asset(const EmbeddedPageTable& pages, std::string_view uri);

// Main thread, once: registers the scheme with the default web context as
// a local scheme, so that remote pages can neither navigate to nor embed
// it, while the application itself still loads it.
void register_asset_scheme(std::string_view scheme, const EmbeddedPageTable& pages);

}  // namespace platform
