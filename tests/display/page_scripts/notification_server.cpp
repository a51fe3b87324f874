/*
 * Runs a dunst notification server from a temporary folder and records the traffic on the
 * notification interface of the session bus. One connection does nothing but monitor: its filter,
 * on GDBus's worker thread, turns messages into events in a list guarded by a mutex, and tests
 * poll copies of that list from their own thread. A second, ordinary connection watches for the
 * server's name and queries its properties. Monitoring is set up before dunst is launched, and
 * teardown stops dunst before it closes the monitor and deletes the folder.
 */
#include "notification_server.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/build_config.h"
#include "shell_fixture.h"

namespace display_test {
namespace {

// Also the interface name that the message filter compares against.
constexpr const char* ServerName = "org.freedesktop.Notifications";
constexpr const char* ServerPath = "/org/freedesktop/Notifications";

// Bubbles at a known place, kept until closed, and a click does what a
// user's desktop does with one: the notification's default action.
constexpr const char* Config = R"([global]
    follow = none
    width = 360
    height = 300
    origin = top-left
    offset = 20x20
    markup = full
    format = "<b>%s</b>\n%b"
    font = DejaVu Sans 11
    frame_width = 2
    icon_position = left
    min_icon_size = 32
    max_icon_size = 64
    icon_path = @ICONS@
    show_indicators = no
    mouse_left_click = do_action, close_current
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
)";

}  // namespace

// Returns null on failure, with the reason on stderr for most steps. The object exists from the
// first line, so an early return runs the destructor on whatever has been set up so far.
std::unique_ptr<NotificationServer> NotificationServer::start() {
  std::unique_ptr<NotificationServer> server(new NotificationServer);
  platform::GErrorOut error;
  const platform::GUniquePtr<char> folder(g_dir_make_tmp("pv-dunst-XXXXXX", error.out()));
  if (!folder) {
    std::fprintf(stderr, "notification server: %s\n", error.message());
    return nullptr;
  }
  server->folder_ = folder.get();
  const std::string config = server->folder_ + "/dunstrc";
  // The application's icon where the server looks icons up by name.
  const std::string icons = server->folder_ + "/icons";
  g_mkdir(icons.c_str(), 0700);
  // Named after the application id, because a lookup by icon name matches the file name without
  // its extension.
  std::filesystem::copy_file(PLOTVANE_SOURCE_DIR "/icons/32x32.png",
                             icons + "/" + std::string(config::ApplicationId) + ".png");
  std::string text = Config;
  // 7 is the length of the @ICONS@ placeholder.
  text.replace(text.find("@ICONS@"), 7, icons);
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // dunst reads them.
  std::ofstream(config) << text;

  // A private connection rather than the shared one from g_bus_get_sync: once it becomes a monitor
  // it can no longer make calls, which would break every other user of the shared connection.
  const platform::GUniquePtr<char> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (address)
    server->monitor_ = platform::adopt_ref(g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
  if (!server->monitor_) {
    std::fprintf(stderr, "notification server: no monitor: %s\n", error.message());
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(server->monitor_.get(), FALSE);
  // Added before BecomeMonitor, so the filter is in place for the first message the monitor is
  // sent.
  server->filter_ =
      g_dbus_connection_add_filter(server->monitor_.get(), on_message, server.get(), nullptr);
  const char* rules[] = {"type='method_call',interface='org.freedesktop.Notifications'",
                         "type='signal',interface='org.freedesktop.Notifications'", nullptr};
  const platform::GUniquePtr<GVariant> became(g_dbus_connection_call_sync(
      server->monitor_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", rules, 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.out()));
  if (!became) {
    std::fprintf(stderr, "notification server: BecomeMonitor: %s\n", error.message());
    return nullptr;
  }

  server->bus_ = platform::adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!server->bus_) return nullptr;
  bool owned = false;
  // The callback writes to a local variable, so the watch has to be removed before this function
  // returns, whether or not dunst started.
  const guint watch = g_bus_watch_name_on_connection(
      server->bus_.get(), ServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer flag) {
        *static_cast<bool*>(flag) = true;
      },
      nullptr, &owned, nullptr);
  const char* argv[] = {"dunst", "-config", config.c_str(), nullptr};
  server->process_ =
      platform::adopt_ref(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, error.out()));
  const bool started = server->process_ && wait_until([&] { return owned; });
  g_bus_unwatch_name(watch);
  if (!started) {
    std::fprintf(stderr, "notification server: dunst did not start: %s\n", error.message());
    return nullptr;
  }
  return server;
}

// Each member is checked because start() may have given up halfway. Waiting after SIGTERM means
// dunst has exited before its folder is removed.
NotificationServer::~NotificationServer() {
  if (process_) {
    g_subprocess_send_signal(process_.get(), SIGTERM);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
  }
  if (monitor_) {
    if (filter_) g_dbus_connection_remove_filter(monitor_.get(), filter_);
    g_dbus_connection_close_sync(monitor_.get(), nullptr, nullptr);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

// On GDBus's worker thread. A monitor only listens: the calls it sees are
// dropped here, so nothing is ever answered (the bus would end a monitor
// that sends). Replies and signals go on, the answer to BecomeMonitor too.
GDBusMessage* NotificationServer::on_message(GDBusConnection*, GDBusMessage* message,
                                             gboolean incoming, gpointer self) {
  auto* server = static_cast<NotificationServer*>(self);
  const auto type = g_dbus_message_get_message_type(message);
  if (incoming && (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL || type == G_DBUS_MESSAGE_TYPE_SIGNAL) &&
      g_strcmp0(g_dbus_message_get_interface(message), ServerName) == 0) {
    BusEvent call;
    call.member = g_dbus_message_get_member(message);
    GVariant* body = g_dbus_message_get_body(message);
    // The type check comes first because g_variant_get needs a body of exactly this shape. The id
    // read here is the one the caller asks to replace, 0 for a new notification; the id the server
    // assigns travels in the reply, which is not recorded.
    if (call.member == "Notify" && body &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
      const char* app = nullptr;
      const char* icon = nullptr;
      const char* summary = nullptr;
      const char* text = nullptr;
      GVariant* hints = nullptr;
      // The & strings point into the message body, so they are copied into the event before the
      // message is released. The hints come with a reference of their own, dropped below.
      g_variant_get(body, "(&su&s&s&s^a&s@a{sv}i)", &app, &call.id, &icon, &summary, &text, nullptr,
                    &hints, nullptr);
      call.app_name = app;
      call.app_icon = icon;
      call.summary = summary;
      call.body = text;
      const char* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
      if (g_variant_lookup(hints, "image-path", "&s", &entry)) call.image_path = entry;
      g_variant_unref(hints);
    } else if (body && g_variant_n_children(body) > 0) {
      // CloseNotification, NotificationClosed, ActionInvoked: the id first.
      const platform::GUniquePtr<GVariant> id(g_variant_get_child_value(body, 0));
      if (g_variant_is_of_type(id.get(), G_VARIANT_TYPE_UINT32))
        call.id = g_variant_get_uint32(id.get());
    }
    {
      // Held only for the append, as the test thread copies the list under the same mutex.
      const std::lock_guard lock(server->mutex_);
      server->events_.push_back(std::move(call));
    }
    g_main_context_wakeup(nullptr);  // a test waits on the main loop
  }
  if (!incoming || type != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  // The filter owns the message it is given: returning null drops it, so it must be released here.
  g_object_unref(message);
  return nullptr;
}

// Returns a copy, so callers can iterate without the lock while new events arrive.
std::vector<BusEvent> NotificationServer::events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

// Counts from the server's start, not from this call: with one Notify already recorded, a count of
// 2 needs just one more. Nothing is returned if the count is not reached in time.
std::optional<std::vector<BusEvent>> NotificationServer::wait_for(const std::string& member,
                                                                  std::size_t count) const {
  std::vector<BusEvent> found;
  const bool enough = wait_until([&] {
    // Each poll rebuilds the list from a full copy, so earlier matches must go or they would be
    // counted twice.
    found.clear();
    for (auto& event : events())
      if (event.member == member) found.push_back(std::move(event));
    return found.size() >= count;
  });
  if (!enough) return std::nullopt;
  return found;
}

// Adds the notifications on screen to those queued: 2 displayed and 1 waiting give 3. A failed
// call or a value of another type gives no result, which stays distinct from a true 0.
std::optional<std::uint32_t> NotificationServer::held() {
  std::uint32_t total = 0;
  for (const char* property : {"displayedLength", "waitingLength"}) {
    const platform::GUniquePtr<GVariant> reply(g_dbus_connection_call_sync(
        bus_.get(), ServerName, ServerPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.dunstproject.cmd0", property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    const platform::GUniquePtr<GVariant> held(value);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return std::nullopt;
    total += g_variant_get_uint32(value);
  }
  return total;
}

}  // namespace display_test
