// A real settings portal (xdg-desktop-portal with its GTK back end) on the
// test's private session bus. The back end reads the desktop's style from
// GSettings (org.gnome.desktop.interface color-scheme), kept in a key file
// of the portal's own, so a test changes it as the desktop's settings do.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/glib/glib_ptr.h"

namespace display_test {

class SettingsPortal {
 public:
  // Starts the back end and the portal with the style `scheme`
  // ("default", "prefer-dark", "prefer-light") and waits until both own
  // their names. Nothing, with the reason on stderr, when they do not.
  static std::unique_ptr<SettingsPortal> start(const std::string& scheme);
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

  // Changes the style as the desktop's settings would; the portal tells
  // its clients.
  bool set(const std::string& scheme);

 private:
  SettingsPortal() = default;
  platform::RefPtr<GSubprocess> spawn(const std::vector<const char*>& argv);

  std::string folder_;
  platform::RefPtr<GSubprocessLauncher> launcher_;
  platform::RefPtr<GSubprocess> back_end_;
  platform::RefPtr<GSubprocess> portal_;
};

}  // namespace display_test
