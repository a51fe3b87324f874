/*
 * Runs a desktop settings service for a test and lets the test change the style it reports.
 * start() makes a temporary folder and a launcher whose environment points settings at that
 * folder, writes the first style through set(), then brings up the back end and after it the
 * portal, waiting for each one's bus name. The processes all come from spawn() and so share that
 * environment, which is how a later set() reaches the running back end. The destructor ends both
 * services before it deletes the folder.
 */
#include "settings_portal.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell_fixture.h"

namespace display_test {
namespace {

// Runs the main loop until `name` has an owner on the session bus.
bool wait_for_name(GDBusConnection* bus, const char* name, GSubprocess* owner) {
  // Written by the watch's callback, which runs inside wait_until's main loop. A name that already
  // has an owner is reported too, so there is no gap between spawning and watching.
  bool owned = false;
  const guint watch = g_bus_watch_name_on_connection(
      bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &owned, nullptr);
  // A process that ends without the name ends the wait.
  const bool done = wait_until([&] { return owned || g_subprocess_get_if_exited(owner); });
  // The watch points at the local `owned`, so it has to go before this function returns.
  g_bus_unwatch_name(watch);
  return done && owned;
}

}  // namespace

// Returns null, with the reason on stderr, when the program cannot be launched. A program that
// launches and then fails is for the caller to notice.
platform::RefPtr<GSubprocess> SettingsPortal::spawn(const std::vector<const char*>& argv) {
  std::vector<const char*> args = argv;
  args.push_back(nullptr);
  platform::GErrorOut error;
  auto process =
      platform::adopt_ref(g_subprocess_launcher_spawnv(launcher_.get(), args.data(), error.out()));
  if (!process) std::fprintf(stderr, "settings portal: %s: %s\n", argv[0], error.message());
  return process;
}

std::unique_ptr<SettingsPortal> SettingsPortal::start(const std::string& scheme) {
  // From here on an early return destroys the half-built object, and the destructor stops and
  // deletes whatever exists by then.
  std::unique_ptr<SettingsPortal> portal(new SettingsPortal);
  platform::GErrorOut error;
  const platform::GUniquePtr<char> folder(g_dir_make_tmp("pv-portal-XXXXXX", error.out()));
  if (!folder) {
    std::fprintf(stderr, "settings portal: %s\n", error.message());
    return nullptr;
  }
  portal->folder_ = folder.get();
  portal->launcher_ = platform::adopt_ref(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  GSubprocessLauncher* launcher = portal->launcher_.get();
  g_subprocess_launcher_setenv(launcher, "GSETTINGS_BACKEND", "keyfile", TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", portal->folder_.c_str(), TRUE);
  // The GTK back end serves GNOME's desktop; from xdg-desktop-portal 1.18 on
  // (Debian 13) the portal picks it by its own configuration instead.
  g_subprocess_launcher_setenv(launcher, "XDG_CURRENT_DESKTOP", "GNOME", TRUE);
  const std::string config = portal->folder_ + "/xdg-desktop-portal";
  std::filesystem::create_directories(config);
  std::ofstream(config + "/portals.conf") << "[preferred]\ndefault=gtk\n";
  // The style is stored before the back end runs, so the first value it reads is already `scheme`.
  if (!portal->set(scheme)) return nullptr;

  const auto bus = platform::adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return nullptr;
  portal->back_end_ = portal->spawn({"/usr/libexec/xdg-desktop-portal-gtk"});
  if (!portal->back_end_ ||
      !wait_for_name(bus.get(), "org.freedesktop.impl.portal.desktop.gtk", portal->back_end_.get()))
    return nullptr;
  portal->portal_ = portal->spawn({"/usr/libexec/xdg-desktop-portal"});
  if (!portal->portal_ ||
      !wait_for_name(bus.get(), "org.freedesktop.portal.Desktop", portal->portal_.get())) {
    std::fprintf(stderr, "settings portal: xdg-desktop-portal did not start\n");
    return nullptr;
  }
  return portal;
}

bool SettingsPortal::set(const std::string& scheme) {
  auto process =
      spawn({"gsettings", "set", "org.gnome.desktop.interface", "color-scheme", scheme.c_str()});
  // False when gsettings cannot be launched and also when it exits with an error.
  return process && g_subprocess_wait_check(process.get(), nullptr, nullptr);
}

SettingsPortal::~SettingsPortal() {
  // The portal goes before the back end it uses. Either may be null after a failed start.
  for (auto* process : {portal_.get(), back_end_.get()}) {
    if (!process) continue;
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
  }
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace display_test
