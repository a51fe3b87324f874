// A launcher as a desktop's own: a window of its own that, when a key is
// pressed in it, starts the desktop entry given on its command line through
// GIO with GDK's launch context, so the launch carries a token the
// compositor issued for that key press. Prints "focused" once its window
// has the keyboard focus and "launched" once GIO has started the entry.
// It stays open (so the desktop has no reason of its own to move the focus)
// until it is ended, or for a minute at most.
//
//   display_launcher DESKTOP_FILE
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

struct Launcher {
  const char* entry;
  GtkWindow* window;
  bool launched = false;
};

void on_active(GtkWindow* window, GParamSpec*, gpointer) {
  if (!gtk_window_is_active(window)) return;
  std::printf("focused\n");
  std::fflush(stdout);
}

gboolean on_key(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) {
  auto* launcher = static_cast<Launcher*>(data);
  if (launcher->launched) return TRUE;
  launcher->launched = true;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(launcher->entry);
  GdkAppLaunchContext* context =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(launcher->window)));
  GError* error = nullptr;
  if (info && g_app_info_launch(G_APP_INFO(info), nullptr, G_APP_LAUNCH_CONTEXT(context), &error)) {
    std::printf("launched\n");
  } else {
    std::printf("failed %s\n", error ? error->message : "no such entry");
    g_clear_error(&error);
  }
  std::fflush(stdout);
  g_object_unref(context);
  if (info) g_object_unref(info);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: display_launcher DESKTOP_FILE\n");
    return 2;
  }
  gtk_init();
  Launcher launcher{argv[1], GTK_WINDOW(gtk_window_new())};
  gtk_window_set_title(launcher.window, "Launcher");
  gtk_window_set_default_size(launcher.window, 200, 100);
  g_signal_connect(launcher.window, "notify::is-active", G_CALLBACK(on_active), nullptr);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), &launcher);
  gtk_widget_add_controller(GTK_WIDGET(launcher.window), keys);
  bool open = true;
  g_signal_connect(
      launcher.window, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = false; }), &open);
  g_timeout_add_seconds(
      60,
      [](gpointer window) -> gboolean {
        gtk_window_destroy(GTK_WINDOW(window));
        return G_SOURCE_REMOVE;
      },
      launcher.window);
  gtk_window_present(launcher.window);
  while (open) g_main_context_iteration(nullptr, TRUE);
  return launcher.launched ? 0 : 1;
}
