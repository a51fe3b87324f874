#include "failure_driver.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "config/build_config.h"
#include "platform/window/unresponsive_notice.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

namespace display_test {
namespace {

struct ProcessInfo {
  int parent = 0;
  std::string name;
};

// A file of /proc, or "" when it cannot be read. A process may end between
// the open and the read, which then fails with ESRCH: stdio reports that as
// a short read, where a C++ stream would throw.
std::string read_proc_file(const std::string& path) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
  if (!file) return "";
  std::string text;
  char chunk[4096];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get()))
    text.append(chunk, got);
  return text;
}

// Every process of the machine with its parent and name, from /proc.
std::map<int, ProcessInfo> processes() {
  std::map<int, ProcessInfo> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    const std::string stat = read_proc_file("/proc/" + std::string(entry->d_name) + "/stat");
    // "PID (NAME) STATE PPID ...": the name may itself hold parentheses.
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    found[static_cast<int>(pid)] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  closedir(proc);
  return found;
}

bool descends_from(const std::map<int, ProcessInfo>& all, int pid, int ancestor) {
  for (int step = 0; step < 64 && pid > 1; ++step) {
    auto it = all.find(pid);
    if (it == all.end()) return false;
    if (it->second.parent == ancestor) return true;
    pid = it->second.parent;
  }
  return false;
}

// Whether WebKit is still starting one of its helper processes. A new
// helper first sends its pid over a socket WebKit gave it, whose end here
// WebKit holds, with SO_PASSCRED set, until it has read that pid; a helper
// that dies before sending makes WebKit abort this process
// ("readPIDFromPeer: Unexpected short read"). No other socket of ours asks
// for credentials to be passed.
bool helper_launching() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool launching = false;
  while (dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd == dirfd(fds)) continue;
    struct stat status = {};
    if (fstat(static_cast<int>(fd), &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
    int domain = 0;
    int passcred = 0;
    socklen_t size = sizeof domain;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 ||
        domain != AF_UNIX)
      continue;
    size = sizeof passcred;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PASSCRED, &passcred, &size) == 0 &&
        passcred) {
      launching = true;
      break;
    }
  }
  closedir(fds);
  return launching;
}

GtkWidget* in_main_window(platform::App& app, const char* name) {
  auto window = app.window("main");
  return window ? find_named(GTK_WIDGET(window->gtk_window()), name) : nullptr;
}

// The kernel keeps 15 characters of a process's name.
constexpr const char* WebProcessName = "WebKitWebProces";
constexpr const char* NetworkProcessName = "WebKitNetworkPr";

int kill_helpers(const char* name) {
  // WebKit starts helpers on this thread, so none starts between this wait
  // and the kill below: every helper killed has finished launching.
  if (!wait_until([] { return !helper_launching(); })) {
    ADD_FAILURE() << "WebKit is still launching a helper process";
    return 0;
  }
  const auto all = processes();
  const int self = static_cast<int>(getpid());
  int killed = 0;
  for (const auto& [pid, info] : all) {
    if (!info.name.starts_with(name) || !descends_from(all, pid, self)) continue;
    if (kill(pid, SIGKILL) == 0) ++killed;
  }
  return killed;
}

}  // namespace

void with_shell_offline(const std::function<void(OfflineSession&)>& body) {
  // The shell reads the leaf it trusts as it starts; made only later, by
  // the stand-in, it would find none (a fresh build) or an older one, and
  // every load of the service would fail as not secure.
  ASSERT_TRUE(StandIn::make_certificates()) << "the stand-in's certificates were not made";
  auto port = ReservedPort::reserve();
  ASSERT_TRUE(port) << "no loopback port to reserve";
  run_shell([&](platform::App& app) {
    auto window = app.window("main");
    ASSERT_TRUE(window);
    PageDriver page(window->web_view());
    OfflineSession session{app, page, *port};
    body(session);
  });
}

bool is_error_page(const std::string& uri, const std::string& what) {
  return uri == std::string(config::ErrorPageUrl) + "?what=" + what;
}

std::function<bool(const std::string&)> error_page(const std::string& what) {
  return [what](const std::string& uri) { return is_error_page(uri, what); };
}

int kill_web_processes() { return kill_helpers(WebProcessName); }

bool kill_network_process() { return kill_helpers(NetworkProcessName) > 0; }

bool notice_shown(platform::App& app) {
  GtkWidget* notice = in_main_window(app, platform::UnresponsiveNoticeName);
  // Shown once it has slid fully into view; hidden as soon as it is asked to go.
  return notice && gtk_revealer_get_reveal_child(GTK_REVEALER(notice)) &&
         gtk_revealer_get_child_revealed(GTK_REVEALER(notice));
}

bool press_notice_button(platform::App& app, const char* name) {
  GtkWidget* button = in_main_window(app, name);
  if (!button || !notice_shown(app)) return false;
  g_signal_emit_by_name(button, "clicked");
  return true;
}

}  // namespace display_test
