// Opens a downloaded file, or the folder that holds it, with the user's own
// programs. GLib's launcher goes through the desktop portal inside a
// sandbox; outside, the folder is shown by the file manager's
// org.freedesktop.FileManager1 interface with the file selected, or else
// opened.
#pragma once

#include <functional>
#include <string>

using GAppLaunchContext = struct _GAppLaunchContext;
using GtkWidget = struct _GtkWidget;

namespace platform {

// Readies the context a program is launched with (what the shell set for
// itself stays out of it).
using LaunchPreparer = std::function<void(GAppLaunchContext*)>;

// Why a file, or the folder that holds it, was not shown.
enum class OpenFailure {
  FileGone,        // no longer where it was saved
  NoProgram,       // no program is set to open its type
  NotOpened,       // its program could not be started
  FolderNotShown,  // neither the file manager nor the folder's program showed it
};

// Told on the main thread, once, and only when it failed. A program that
// started and then failed on its own is not seen.
using OpenFailed = std::function<void(OpenFailure)>;

// Main thread. `from` is the widget the user acted in.
void open_file(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare,
               OpenFailed failed);
void show_in_folder(GtkWidget* from, const std::string& path, const LaunchPreparer& prepare,
                    OpenFailed failed);

}  // namespace platform
