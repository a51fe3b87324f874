// The activation tokens a freedesktop notification server sends with a
// click. GLib 2.74 hands the notification's action no token of the
// server's. Servers of version 1.2 of the notification protocol send one in
// "ActivationToken" just before "ActionInvoked"; subscribed before GLib's
// own handlers (made at the first notification), the token is here when
// the action runs.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/glib/glib_ptr.h"

namespace platform {

class ServerTokens {
 public:
  // Main thread. Listens to the server on `bus`; to nothing without one.
  explicit ServerTokens(GDBusConnection* bus);
  // Leaves nothing behind: no subscription, nothing waiting on the main loop.
  ~ServerTokens();
  ServerTokens(const ServerTokens&) = delete;
  ServerTokens& operator=(const ServerTokens&) = delete;

  // One of the server's signals, as the bus delivered it.
  void on_signal(const char* name, GVariant* parameters);
  // The token of the click being handled, once. A click of another
  // application's leaves nothing for ours: its token is dropped as soon as
  // the main loop has nothing else to do.
  std::string take_for_click();

 private:
  RefPtr<GDBusConnection> bus_;
  guint subscriptions_[2] = {0, 0};
  std::map<std::uint32_t, std::string> by_id_;  // tokens not yet followed by a click
  std::string for_click_;
  guint drop_for_click_ = 0;  // the idle that drops it
};

}  // namespace platform
