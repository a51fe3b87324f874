// A real notification server (dunst) on the test's private session bus,
// and a monitor of that bus that records every call made to the server.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/glib/glib_ptr.h"

namespace display_test {

// One call to org.freedesktop.Notifications as the server received it, or
// one of the server's signals.
struct BusEvent {
  std::string member;  // "Notify", "CloseNotification", "NotificationClosed", "ActionInvoked"
  std::string app_name;
  std::uint32_t id = 0;  // Notify's replaces_id; the others' notification id
  std::string app_icon;
  std::string summary;
  std::string body;
  std::string image_path;     // the "image-path" hint: an icon's name or file
  std::string desktop_entry;  // the "desktop-entry" hint
};

class NotificationServer {
 public:
  // Where the server puts its bubbles, in the screen's logical pixels.
  static constexpr int BubbleLeft = 20;
  static constexpr int BubbleTop = 20;

  // Starts dunst (under X11 or Wayland, as the display is) and waits until
  // it owns the notification name on the session bus. Nothing, with the
  // reason on stderr, when it does not.
  static std::unique_ptr<NotificationServer> start();
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // What the bus has carried so far; any thread.
  std::vector<BusEvent> events() const;
  // Runs the main loop until the bus has carried `count` events of `member`;
  // gives them all.
  std::optional<std::vector<BusEvent>> wait_for(const std::string& member,
                                                std::size_t count = 1) const;
  // How many notifications the server holds (shown or waiting to be), by
  // its own account; asked after an event, it has handled that event.
  // Asked over the process's shared session bus connection, the one the
  // shell's notifications go over.
  std::optional<std::uint32_t> held();

 private:
  NotificationServer() = default;
  static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                  gpointer self);

  std::string folder_;
  platform::RefPtr<GSubprocess> process_;
  platform::RefPtr<GDBusConnection> monitor_;
  guint filter_ = 0;  // on monitor_
  platform::RefPtr<GDBusConnection> bus_;
  mutable std::mutex mutex_;
  std::vector<BusEvent> events_;  // guarded by mutex_
};

}  // namespace display_test
