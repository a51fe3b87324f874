// Downloads of a web view: nothing is written until the user has chosen
// where in a save dialog (one at a time), only for pages of one domain, and
// only whole files (written under a temporary name, renamed when complete).
// Each confirmed download is shown while it comes in, and can be stopped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using GtkWindow = struct _GtkWindow;
using WebKitWebView = struct _WebKitWebView;

namespace platform {

// Asks the user where to save a download.
class DownloadChooser {
 public:
  virtual ~DownloadChooser() = default;
  // Main thread. Proposes `name` in `folder`; calls `done` once, later, with
  // the chosen path, or nothing when the user cancelled. Choosing an
  // existing file means the user confirmed replacing it.
  virtual void choose(GtkWindow* parent, const std::string& folder, const std::string& name,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

// The platform's save dialog (portal-aware).
std::shared_ptr<DownloadChooser> native_download_chooser();

// The last path piece of a suggested file name, without leading dots or
// spaces and with control characters replaced; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// The user's Downloads folder, or the home folder when there is none.
std::string default_download_folder();

// Whether a download of `download_uri` may be offered, asked for while the
// top-level frame shows `page_uri` (with the request's `referer`, empty when
// none): all of them https on `domain` or a subdomain of it. A blob: of such
// an origin counts without a referrer; any other file needs one. An empty
// domain allows nothing.
bool download_allowed(std::string_view download_uri, std::string_view page_uri,
                      std::string_view referer, std::string_view domain);

// Whether a transfer that ended without an error brought the whole file:
// `received` bytes against the response's Content-Length (`announced`, 0
// when it gave none) and its Content-Encoding (empty when none). A
// connection that closes early may look like the end of the data; the
// count of an encoded body is that of its decoded bytes, which the length
// does not give.
bool arrived_whole(std::uint64_t received, std::uint64_t announced,
                   std::string_view content_encoding);

// What the window shows of one confirmed download; told on the main thread.
class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  // `total` is 0 while the size is unknown.
  virtual void received(std::uint64_t bytes, std::uint64_t total) = 0;
  // The whole file is at `path`.
  virtual void completed(const std::string& path) = 0;
  // Nothing was kept: the transfer failed or the whole file could not be
  // put in place.
  virtual void failed() = 0;
  // Stopped by the user; nothing was kept.
  virtual void cancelled() = 0;
};

// Shows a download the user confirmed, saved as `name`; `cancel` stops it
// (and does nothing once it has ended).
using DownloadShelf = std::function<std::shared_ptr<DownloadProgress>(
    const std::string& name, std::function<void()> cancel)>;

// Takes over every download of `view`. `chooser` is read at each download,
// so a test build may replace what it holds. `shelf`, when set, is told of
// each confirmed download.
void handle_downloads(WebKitWebView* view, GtkWindow* window, std::string domain,
                      std::shared_ptr<std::shared_ptr<DownloadChooser>> chooser,
                      DownloadShelf shelf);

}  // namespace platform
