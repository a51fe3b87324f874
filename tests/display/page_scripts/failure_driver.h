// What the failure tests need beyond the page driver: the shell started
// while its service is down, the error page recognised by its address, the
// web processes and the network process of this test found and killed, and
// the window's unresponsive-page notice read and pressed.
#pragma once

#include <functional>
#include <string>

#include "page_driver.h"
#include "stand_in.h"

using GtkWidget = struct _GtkWidget;

namespace display_test {

struct OfflineSession {
  platform::App& app;
  PageDriver& page;
  ReservedPort& port;  // where the stand-in may start later
};

// Runs the shell with its proxy's port refusing every connection, and calls
// `body` once the window has opened (before its first load has ended). The
// stand-in's certificates are made before the shell starts.
void with_shell_offline(const std::function<void(OfflineSession&)>& body);

// The shell's error page saying `what` (offline, crashed, ...).
bool is_error_page(const std::string& uri, const std::string& what);
std::function<bool(const std::string&)> error_page(const std::string& what);

// Once WebKit is launching no helper process, sends SIGKILL to every web
// content process under this test process (the view's among them); how many
// there were.
int kill_web_processes();

// The same for WebKit's network process; whether there was one.
bool kill_network_process();

// The unresponsive-page notice of the main window: whether it shows, and
// its buttons pressed.
bool notice_shown(platform::App& app);
bool press_notice_button(platform::App& app, const char* name);

}  // namespace display_test
