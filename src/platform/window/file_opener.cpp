#include "platform/window/file_opener.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

// GTK's own launcher (4.10's GtkFileLauncher) makes its launch context
// itself, and what the shell set for its own process would reach the
// program it starts; GLib's takes ours.
void launch_uri(GdkDisplay* display, const std::string& uri, const LaunchPreparer& prepare) {
  auto context = adopt_ref(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  if (prepare) prepare(context.get());
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context.get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GErrorOut error;
        g_app_info_launch_default_for_uri_finish(result, error.out());
      },
      nullptr);
}

std::string uri_of(const std::string& path) {
  const GUniquePtr<char> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

struct ShowRequest {
  RefPtr<GdkDisplay> display;
  std::string file_uri;
  std::string folder_uri;
  LaunchPreparer prepare;
};

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  GErrorOut error;
  const GUniquePtr<GVariant> answer(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (!answer) launch_uri(request->display.get(), request->folder_uri, request->prepare);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
  GErrorOut error;
  auto bus = adopt_ref(g_bus_get_finish(result, error.out()));
  if (!bus) {
    launch_uri(request->display.get(), request->folder_uri, request->prepare);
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

void open_file(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare) {
  const std::string uri = uri_of(path);
  if (!uri.empty()) launch_uri(gtk_widget_get_display(from), uri, prepare);
}

void show_in_folder(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare) {
  const GUniquePtr<char> folder(g_path_get_dirname(path.c_str()));
  auto* request = new ShowRequest{retain_ref(gtk_widget_get_display(from)), uri_of(path),
                                  uri_of(folder.get()), prepare};
  if (request->file_uri.empty() || request->folder_uri.empty()) {
    delete request;
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, request);
}

}  // namespace platform
