// The platform's save dialog: GTK's file dialog, through the file chooser
// portal where there is one.
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "platform/glib/glib_ptr.h"
#include "platform/web/downloads.h"

namespace platform {
namespace {

// Keeps no state between calls: choose() builds a new dialog each time, moves `done` to the heap
// and returns before the user has answered. The answer comes later from the main loop, as a local
// path or as nothing. Which of the two branches is built depends on the GTK headers compiled
// against.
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
    // Only starts the dialog. The pending operation keeps its own reference to it, so `dialog` may
    // go out of scope when choose() returns.
    gtk_file_dialog_save(
        dialog.get(), parent, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          // Owned from the first line, so the heap copy is freed however the callback ends.
          const std::unique_ptr<std::function<void(std::optional<std::string>)>> callback(
              static_cast<std::function<void(std::optional<std::string>)>*>(data));
          GErrorOut error;
          auto file =
              adopt_ref(gtk_file_dialog_save_finish(GTK_FILE_DIALOG(source), result, error.out()));
          std::optional<std::string> path;
          // Cancelling is an error too: no file either way.
          if (!error && file) {
            // Null for a file with no local path, such as one at a remote address; `path` then
            // stays empty, as after cancelling.
            const GUniquePtr<char> local(g_file_get_path(file.get()));
            if (local) path = local.get();
          }
          (*callback)(std::move(path));
        },
        new std::function<void(std::optional<std::string>)>(std::move(done)));
#else
    // Neither GTK nor the parent window owns a native chooser: this reference keeps it alive after
    // choose() returns, until the response handler drops it.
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
          // Cancelling or closing the dialog gives another response, which leaves `path` empty.
          if (response == GTK_RESPONSE_ACCEPT) {
            auto file = adopt_ref(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
            GUniquePtr<char> local(file ? g_file_get_path(file.get()) : nullptr);
            if (local) path = local.get();
          }
          // Moved to the stack before the dialog goes: the heap copy belongs to the signal
          // connection, and is deleted with it once the dialog is released.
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

}  // namespace platform
