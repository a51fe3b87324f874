/*
 * Takes a web view's downloads from start to end, with their state kept in a site object owned by
 * the window. A started download gets an entry in the site's map, is checked and put to the save
 * dialog, then written to a partial file beside the chosen path. The end of the download removes
 * the entry and either moves the file into place or deletes it. Signal handlers find the site
 * through the window and the entry through the download, and must cope with either being gone.
 */
#include "platform/web/downloads.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <utility>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"
#include "platform/web/partial_file.h"
#include "platform/web/shown_page.h"

namespace platform {
namespace {

constexpr const char* SiteKey = "plotvane-downloads";

// One download of the view, from its start to its end.
struct Transfer {
  RefPtr<WebKitDownload> download;
  std::string chosen;                 // the path the user chose
  std::unique_ptr<PartialFile> file;  // once chosen
  std::shared_ptr<DownloadProgress> shown;
  // Set by on_failed and read when the download finishes, since WebKit emits "finished" after
  // "failed" too.
  bool failed = false;
  bool by_user = false;    // cancelled by the user
  bool misplaced = false;  // the engine's file was not where it was meant to be
};

// One per web view, attached to its window. The save dialog's answer may
// come after the window has gone, so it holds a weak pointer.
struct DownloadSite {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  std::string domain;
  // The outer pointer is shared with the caller, so the chooser inside can be replaced or emptied
  // later; it is read afresh for each download, and an empty one means the download is cancelled.
  std::shared_ptr<std::shared_ptr<DownloadChooser>> chooser;
  DownloadShelf shelf;
  bool choosing = false;                     // a save dialog is open
  std::map<WebKitDownload*, Transfer> live;  // every download not yet ended

  DownloadSite() = default;
  DownloadSite(const DownloadSite&) = delete;
  DownloadSite& operator=(const DownloadSite&) = delete;

  // The window is going: what is still coming in is stopped, and the
  // transfers' partial files go with them.
  ~DownloadSite() {
    // Handlers are disconnected before the cancel, so that the signals it raises do not run them
    // while `live` is being walked; on_finished erases from that map.
    for (auto& [download, transfer] : live) {
      g_signal_handlers_disconnect_by_data(download, window);
      webkit_download_cancel(download);
    }
  }
};

// Returns an owning copy, so a handler keeps the site alive until it returns even if the window
// drops its own.
std::shared_ptr<DownloadSite> shared_site_of(gpointer window) {
  auto* site =
      static_cast<std::shared_ptr<DownloadSite>*>(g_object_get_data(G_OBJECT(window), SiteKey));
  return site ? *site : nullptr;
}

// The pointer stays valid while other downloads come and go, because map nodes do not move, but
// not past the erase in on_finished.
Transfer* transfer_of(DownloadSite* site, WebKitDownload* download) {
  if (!site) return nullptr;
  auto it = site->live.find(download);
  return it == site->live.end() ? nullptr : &it->second;
}

// An empty result makes download_allowed refuse anything but a blob:.
std::string referer_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referer ? referer : "";
}

// Zero stands for an unknown length, which arrived_whole accepts as complete.
std::uint64_t size_of(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  return response ? webkit_uri_response_get_content_length(response) : 0;
}

// With 1000 bytes announced and 600 received, this is false for a plain response but true for a
// gzip one, whose announced length is not comparable with the decoded data.
bool whole(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* encoding =
      headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  return arrived_whole(webkit_download_get_received_data_length(download), size_of(download),
                       encoding ? encoding : "");
}

// Runs when the save dialog closes, perhaps long after the download or the window has gone. The
// `choosing` flag is cleared before the early returns; otherwise one abandoned download would
// block later dialogs.
void on_chosen(const std::weak_ptr<DownloadSite>& weak_site, WebKitDownload* download,
               std::optional<std::string> path) {
  const auto site = weak_site.lock();
  if (site) site->choosing = false;
  Transfer* transfer = transfer_of(site.get(), download);
  if (!transfer) {
    webkit_download_cancel(download);
    return;
  }
  if (transfer->failed) return;
  std::unique_ptr<PartialFile> file = path ? PartialFile::beside(*path) : nullptr;
  // No path, or no partial file for it. The cancelled entry has no file, so on_finished drops it
  // without reporting anything.
  if (!file || !path) {
    webkit_download_cancel(download);
    return;
  }
  // WebKit creates the partial file itself and fails rather than reuse one.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, file->path().c_str());
  transfer->chosen = *path;
  transfer->file = std::move(file);
  if (!site->shelf) return;
  const GUniquePtr<char> name(g_path_get_basename(path->c_str()));
  // The cancel callback holds the site weakly and uses the download only once it is found in
  // `live`, whose entry keeps a reference to it.
  transfer->shown = site->shelf(name.get(), [weak_site, download] {
    const auto running = weak_site.lock();
    if (Transfer* live = transfer_of(running.get(), download)) {
      // Set before the cancel, so that on_finished can tell the user's cancel from a failure.
      live->by_user = true;
      webkit_download_cancel(download);
    }
  });
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer window) {
  const auto site = shared_site_of(window);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::shared_ptr<DownloadChooser> chooser = site ? *site->chooser : nullptr;
  // One dialog at a time: a page cannot stack them, and the user is never
  // asked about a file while still deciding about another.
  if (!transfer_of(site.get(), download) || !uri || !chooser || site->choosing ||
      !download_allowed(uri, shown_page(site->view), referer_of(download), site->domain)) {
    // Returning TRUE after a cancel tells WebKit the decision is made, so no default destination
    // is used.
    webkit_download_cancel(download);
    return TRUE;
  }
  site->choosing = true;
  // Decided later: the download waits until a destination is set or it is cancelled.
  chooser->choose(site->window, default_download_folder(),
                  safe_download_name(suggested ? suggested : ""),
                  [weak_site = std::weak_ptr(site),
                   download = retain_ref(download)](std::optional<std::string> path) {
                    on_chosen(weak_site, download.get(), std::move(path));
                  });
  return TRUE;
}

void on_created_destination(WebKitDownload* download, const char*, gpointer window) {
  const auto site = shared_site_of(window);
  Transfer* transfer = transfer_of(site.get(), download);
  if (!transfer || !transfer->file || transfer->file->created_in_folder()) return;
  // Makes on_finished report a failure, even if the user also pressed cancel.
  transfer->misplaced = true;
  webkit_download_cancel(download);
}

void on_received_data(WebKitDownload* download, guint64, gpointer window) {
  const auto site = shared_site_of(window);
  Transfer* transfer = transfer_of(site.get(), download);
  if (transfer && transfer->shown)
    transfer->shown->received(webkit_download_get_received_data_length(download),
                              size_of(download));
}

// Cancelling arrives here as well, so `failed` alone does not say why a download stopped.
void on_failed(WebKitDownload* download, GError*, gpointer window) {
  const auto site = shared_site_of(window);
  if (Transfer* transfer = transfer_of(site.get(), download)) transfer->failed = true;
}

void on_finished(WebKitDownload* download, gpointer window) {
  const auto site = shared_site_of(window);
  if (!site) return;
  auto it = site->live.find(download);
  if (it == site->live.end()) return;
  // The entry leaves the map before the outcome is reported, so a late cancel from the shelf finds
  // nothing to act on.
  const Transfer transfer = std::move(it->second);
  site->live.erase(it);
  if (!transfer.file) return;
  // The engine may take a connection closed early for the end of the data.
  const bool kept = !transfer.failed && whole(download) && transfer.file->put_in_place();
  if (!kept) transfer.file->remove();
  if (!transfer.shown) return;
  if (kept)
    transfer.shown->completed(transfer.chosen);
  else if (transfer.by_user && !transfer.misplaced)
    transfer.shown->cancelled();
  else
    transfer.shown->failed();
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer window) {
  const auto site = shared_site_of(window);
  // The session signals the downloads of all its views, so those of other views are left alone
  // here.
  if (!site || webkit_download_get_web_view(download) != site->view) return;
  // The entry must exist before the handlers can run: on_decide_destination cancels a download it
  // cannot find.
  site->live[download].download = retain_ref(download);
  g_signal_connect_object(download, "decide-destination", G_CALLBACK(on_decide_destination), window,
                          GConnectFlags{});
  g_signal_connect_object(download, "created-destination", G_CALLBACK(on_created_destination),
                          window, GConnectFlags{});
  g_signal_connect_object(download, "received-data", G_CALLBACK(on_received_data), window,
                          GConnectFlags{});
  g_signal_connect_object(download, "failed", G_CALLBACK(on_failed), window, GConnectFlags{});
  g_signal_connect_object(download, "finished", G_CALLBACK(on_finished), window, GConnectFlags{});
}

}  // namespace

void handle_downloads(WebKitWebView* view, GtkWindow* window, std::string domain,
                      std::shared_ptr<std::shared_ptr<DownloadChooser>> chooser,
                      DownloadShelf shelf) {
  assert_main_thread();
  auto site = std::make_shared<DownloadSite>();
  site->view = view;
  site->window = window;
  site->domain = std::move(domain);
  site->chooser = std::move(chooser);
  site->shelf = std::move(shelf);
  // Object data holds a plain pointer, so the shared pointer is itself allocated on the heap; the
  // window's destroy notify deletes it and with it the window's hold on the site.
  g_object_set_data_full(G_OBJECT(window), SiteKey, new std::shared_ptr<DownloadSite>(site),
                         [](gpointer p) { delete static_cast<std::shared_ptr<DownloadSite>*>(p); });
  // Tied to the window's lifetime, since the session may outlive it.
  g_signal_connect_object(webkit_web_view_get_network_session(view), "download-started",
                          G_CALLBACK(on_download_started), window, GConnectFlags{});
}

}  // namespace platform
