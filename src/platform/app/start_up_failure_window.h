// A start-up failure said in a window of the shell's own: a user who
// started the program from the desktop's menu never sees its standard
// error.
#pragma once

#include <string>

using GtkApplication = struct _GtkApplication;

namespace platform {

// Main thread, once GTK has started: shows `heading` and `description` in a
// small window of `application`, titled `title`, with a Close button (also
// Escape). The application ends when the window closes, as with any last
// window.
void show_start_up_failure(GtkApplication* application, const std::string& title,
                           const std::string& heading, const std::string& description);

}  // namespace platform
