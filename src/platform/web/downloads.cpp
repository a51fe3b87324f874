#include "platform/web/downloads.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstdio>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"
#include "platform/web/shown_page.h"

namespace platform {
namespace {

constexpr const char* StateKey = "plotvane-downloads";
constexpr const char* DownloadKey = "plotvane-download";

bool host_on_domain(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

// https on the domain; a blob: counts by the origin it was made in.
bool https_on_domain(std::string_view uri, std::string_view domain, bool blob_allowed) {
  const GUniquePtr<GUri> parsed(g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed.get());
  if (blob_allowed && g_ascii_strcasecmp(scheme, "blob") == 0)
    return https_on_domain(g_uri_get_path(parsed.get()), domain, false);
  const char* host = g_uri_get_host(parsed.get());
  if (g_ascii_strcasecmp(scheme, "https") != 0 || !host) return false;
  const GUniquePtr<char> lower(g_ascii_strdown(host, -1));
  return host_on_domain(lower.get(), domain);
}

bool is_regular_file(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

void remove_if_regular(const std::string& path) {
  if (!path.empty() && is_regular_file(path)) unlink(path.c_str());
}

// What one download of ours carries from the user's choice to its end.
struct Transfer {
  std::string final_path;
  std::string temporary_path;
  bool replace = false;  // the user confirmed replacing the file at final_path
  bool failed = false;
};

Transfer* transfer_of(WebKitDownload* download) {
  return static_cast<Transfer*>(g_object_get_data(G_OBJECT(download), DownloadKey));
}

// Moves the complete file into place. An existing file is replaced only when
// the user confirmed it and it still is a plain file; a folder, a symlink or
// anything that appeared meanwhile is left alone and the download dropped.
void put_in_place(const Transfer& transfer) {
  struct stat info = {};
  const bool present = lstat(transfer.final_path.c_str(), &info) == 0;
  int moved = -1;
  if (!present && errno == ENOENT)
    moved = renameat2(AT_FDCWD, transfer.temporary_path.c_str(), AT_FDCWD,
                      transfer.final_path.c_str(), RENAME_NOREPLACE);
  else if (present && transfer.replace && S_ISREG(info.st_mode))
    moved = rename(transfer.temporary_path.c_str(), transfer.final_path.c_str());
  if (moved != 0) remove_if_regular(transfer.temporary_path);
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (Transfer* transfer = transfer_of(download)) transfer->failed = true;
}

void on_finished(WebKitDownload* download, gpointer) {
  Transfer* transfer = transfer_of(download);
  if (!transfer || transfer->temporary_path.empty()) return;
  if (transfer->failed)
    remove_if_regular(transfer->temporary_path);
  else
    put_in_place(*transfer);
}

std::string temporary_path_in(const std::string& folder) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".plotvane-download-%08x%08x.part", g_random_int(),
                  g_random_int());
    std::string path = folder + "/" + name;
    if (!exists(path)) return path;
  }
  return {};
}

void on_chosen(const RefPtr<WebKitDownload>& download, std::optional<std::string> path) {
  Transfer* transfer = transfer_of(download.get());
  if (!transfer || transfer->failed) return;
  if (!path || path->empty()) {
    webkit_download_cancel(download.get());
    return;
  }
  const GUniquePtr<char> folder(g_path_get_dirname(path->c_str()));
  transfer->final_path = *path;
  transfer->replace = exists(*path);
  transfer->temporary_path = temporary_path_in(folder.get());
  if ((transfer->replace && !is_regular_file(*path)) || transfer->temporary_path.empty()) {
    transfer->temporary_path.clear();
    webkit_download_cancel(download.get());
    return;
  }
  // WebKit creates the temporary file itself and fails rather than reuse one.
  webkit_download_set_allow_overwrite(download.get(), FALSE);
  webkit_download_set_destination(download.get(), transfer->temporary_path.c_str());
}

// One per web view, attached to its window.
struct DownloadSite {
  WebKitWebView* view;
  GtkWindow* window;
  std::string domain;
  std::shared_ptr<std::shared_ptr<DownloadChooser>> chooser;
};

DownloadSite* site_of(gpointer window) {
  return static_cast<DownloadSite*>(g_object_get_data(G_OBJECT(window), StateKey));
}

std::string referer_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  return referer ? referer : "";
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer window) {
  DownloadSite* site = site_of(window);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::shared_ptr<DownloadChooser> chooser = site ? *site->chooser : nullptr;
  if (!site || !uri || !chooser ||
      !download_allowed(uri, shown_page(site->view), referer_of(download), site->domain)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Decided later: the download waits until a destination is set or it is cancelled.
  chooser->choose(site->window, default_download_folder(),
                  safe_download_name(suggested ? suggested : ""),
                  [download = retain_ref(download)](std::optional<std::string> path) {
                    on_chosen(download, std::move(path));
                  });
  return TRUE;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer window) {
  DownloadSite* site = site_of(window);
  if (!site || webkit_download_get_web_view(download) != site->view) return;
  g_object_set_data_full(G_OBJECT(download), DownloadKey, new Transfer{},
                         [](gpointer p) { delete static_cast<Transfer*>(p); });
  g_signal_connect_object(download, "decide-destination", G_CALLBACK(on_decide_destination), window,
                          GConnectFlags{});
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

class NativeChooser final : public DownloadChooser {
 public:
  void choose(GtkWindow* parent, const std::string& folder, const std::string& name,
              std::function<void(std::optional<std::string>)> done) override {
#if GTK_CHECK_VERSION(4, 10, 0)
    // GTK 4.10's file dialog replaces the chooser interface; it too asks
    // before it gives back an existing file.
    auto dialog = adopt_ref(gtk_file_dialog_new());
    gtk_file_dialog_set_title(dialog.get(), _("Save File"));
    gtk_file_dialog_set_modal(dialog.get(), TRUE);
    auto start = adopt_ref(g_file_new_for_path(folder.c_str()));
    gtk_file_dialog_set_initial_folder(dialog.get(), start.get());
    gtk_file_dialog_set_initial_name(dialog.get(), name.c_str());
    gtk_file_dialog_save(
        dialog.get(), parent, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::function<void(std::optional<std::string>)>> callback(
              static_cast<std::function<void(std::optional<std::string>)>*>(data));
          GErrorOut error;
          auto file =
              adopt_ref(gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, error.out()));
          std::optional<std::string> path;
          // Cancelling is an error too: no file either way.
          if (!error && file) {
            const GUniquePtr<char> local(g_file_get_path(file.get()));
            if (local) path = local.get();
          }
          (*callback)(std::move(path));
        },
        new std::function<void(std::optional<std::string>)>(std::move(done)));
#else
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        _("Save File"), parent, GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto start = adopt_ref(g_file_new_for_path(folder.c_str()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.get(), nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    // GTK 4's save chooser asks before it gives back an existing file.
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
          auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
          std::optional<std::string> path;
          if (response == GTK_RESPONSE_ACCEPT) {
            auto file = adopt_ref(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
            GUniquePtr<char> local(file ? g_file_get_path(file.get()) : nullptr);
            if (local) path = local.get();
          }
          auto run = std::move(*callback);
          gtk_native_dialog_destroy(self);
          g_object_unref(self);
          run(std::move(path));
        }),
        pending,
        [](gpointer data, GClosure*) {
          delete static_cast<std::function<void(std::optional<std::string>)>*>(data);
        },
        GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
#endif
  }
};

}  // namespace

std::shared_ptr<DownloadChooser> native_download_chooser() {
  return std::make_shared<NativeChooser>();
}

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

bool download_allowed(std::string_view download_uri, std::string_view page_uri,
                      std::string_view referer, std::string_view domain) {
  if (domain.empty()) return false;
  if (!https_on_domain(page_uri, domain, false)) return false;
  if (!referer.empty() && !https_on_domain(referer, domain, false)) return false;
  return https_on_domain(download_uri, domain, true);
}

void handle_downloads(WebKitWebView* view, GtkWindow* window, std::string domain,
                      std::shared_ptr<std::shared_ptr<DownloadChooser>> chooser) {
  assert_main_thread();
  g_object_set_data_full(G_OBJECT(window), StateKey,
                         new DownloadSite{view, window, std::move(domain), std::move(chooser)},
                         [](gpointer p) { delete static_cast<DownloadSite*>(p); });
  g_signal_connect_object(webkit_web_view_get_network_session(view), "download-started",
                          G_CALLBACK(on_download_started), window, GConnectFlags{});
}

}  // namespace platform
