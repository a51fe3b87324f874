// Which pages may offer a download, the name the save dialog proposes, and
// whether what came in was the whole file.
#include <glib.h>

#include <string>

#include "base/host_on_domain.h"
#include "platform/glib/glib_ptr.h"
#include "platform/web/downloads.h"

namespace platform {
namespace {

// https on the domain; a blob: counts by the origin it was made in.
bool https_on_domain(std::string_view uri, std::string_view domain, bool blob_allowed) {
  const GUniquePtr<GUri> parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed.get());
  if (blob_allowed && g_ascii_strcasecmp(scheme, "blob") == 0)
    return https_on_domain(g_uri_get_path(parsed.get()), domain, false);
  const char* host = g_uri_get_host(parsed.get());
  if (g_ascii_strcasecmp(scheme, "https") != 0 || !host) return false;
  return base::host_on_domain(host, domain);
}

bool is_blob(std::string_view uri) {
  return uri.size() >= 5 &&
         g_ascii_strncasecmp(std::string(uri.substr(0, 5)).c_str(), "blob:", 5) == 0;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  const std::size_t cut = suggested.find_last_of("/\\");
  if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);
  while (!suggested.empty() && (suggested.front() == '.' || suggested.front() == ' '))
    suggested.remove_prefix(1);
  std::string name(suggested);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  return name.empty() ? "download" : name;
}

std::string default_download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder && *folder ? folder : g_get_home_dir();
}

bool arrived_whole(std::uint64_t received, std::uint64_t announced,
                   std::string_view content_encoding) {
  if (announced == 0) return true;
  if (!content_encoding.empty() &&
      g_ascii_strcasecmp(std::string(content_encoding).c_str(), "identity") != 0)
    return true;
  return received == announced;
}

bool download_allowed(std::string_view download_uri, std::string_view page_uri,
                      std::string_view referer, std::string_view domain) {
  if (domain.empty() || !https_on_domain(page_uri, domain, false)) return false;
  // A blob: names the origin that made it. Anything else is vouched for
  // only by the asking document's address: a frame that withholds it
  // (referrerpolicy="no-referrer") may be anyone's.
  if (is_blob(download_uri)) return https_on_domain(download_uri, domain, true);
  return https_on_domain(referer, domain, false) && https_on_domain(download_uri, domain, false);
}

}  // namespace platform
