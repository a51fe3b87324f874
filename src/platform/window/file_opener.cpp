#include "platform/window/file_opener.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

// What a failed launch means: `unhandled` when nothing is set to open
// the address's type.
struct Launch {
  OpenFailure unhandled;
  OpenFailure otherwise;
  OpenFailed failed;
};

void tell(const OpenFailed& failed, OpenFailure why) {
  if (failed) failed(why);
}

// GTK's own launcher (4.10's GtkFileLauncher) makes its launch context
// itself, and what the shell set for its own process would reach the
// program it starts; GLib's takes ours.
void launch_uri(GdkDisplay* display, const std::string& uri, const LaunchPreparer& prepare,
                Launch launch) {
  auto context = adopt_ref(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  if (prepare) prepare(context.get());
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context.get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
        GErrorOut error;
        if (g_app_info_launch_default_for_uri_finish(result, error.out())) return;
        const GError* why = error.get();
        if (g_error_matches(why, G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
          tell(launch->failed, OpenFailure::FileGone);
        else if (g_error_matches(why, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
          tell(launch->failed, launch->unhandled);
        else
          tell(launch->failed, launch->otherwise);
      },
      new Launch(std::move(launch)));
}

// Asked before anything is launched: the file manager and the folder's
// program would show the folder whether the file is in it or not.
bool still_there(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

std::string uri_of(const std::string& path) {
  const GUniquePtr<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

struct ShowRequest {
  RefPtr<GdkDisplay> display;
  std::string file_uri;
  std::string folder_uri;
  LaunchPreparer prepare;
  OpenFailed failed;

  void open_folder() {
    launch_uri(display.get(), folder_uri, prepare,
               {OpenFailure::FolderNotShown, OpenFailure::FolderNotShown, std::move(failed)});
  }
};

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  GErrorOut error;
  const GUniquePtr<GVariant> answer(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!answer) request->open_folder();
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  GErrorOut error;
  auto bus = adopt_ref(g_bus_get_finish(result, error.out()));
  if (!bus) {
    request->open_folder();
    return;
  }
  const char* items[] = {request->file_uri.c_str(), nullptr};
  // Nothing is started on our behalf: a file manager that is not running
  // is left to the folder's default program.
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, on_shown, request.release());
}

}  // namespace

void open_file(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare,
               OpenFailed failed) {
  const std::string uri = uri_of(path);
  if (uri.empty() || !still_there(path)) {
    tell(failed, OpenFailure::FileGone);
    return;
  }
  launch_uri(gtk_widget_get_display(from), uri, prepare,
             {OpenFailure::NoProgram, OpenFailure::NotOpened, std::move(failed)});
}

void show_in_folder(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare,
                    OpenFailed failed) {
  const GUniquePtr<char> folder(g_path_get_dirname(path.c_str()));
  auto request = std::make_unique<ShowRequest>(ShowRequest{retain_ref(gtk_widget_get_display(from)),
                                                           uri_of(path), uri_of(folder.get()),
                                                           prepare, std::move(failed)});
  if (request->file_uri.empty() || request->folder_uri.empty() || !still_there(path)) {
    tell(request->failed, OpenFailure::FileGone);
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, request.release());
}

}  // namespace platform
