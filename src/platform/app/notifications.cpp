#include "platform/app/notifications.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/app/app_core.h"
#include "platform/app/launch_token.h"
#include "platform/glib/glib_ptr.h"
#include "platform/window/window.h"

namespace platform {
namespace {

constexpr const char* SiteKey = "plotvane-notifications";
constexpr const char* OriginsKey = "plotvane-notification-origins";
constexpr const char* ClickAction = "notification-clicked";
constexpr const char* TokensKey = "plotvane-notification-tokens";

// A page that shows more than this many a second loses the rest: they are
// closed at once (the page sees "close"), never shown late.
constexpr std::size_t PerSecond = 5;
// Notifications kept for their clicks; the oldest beyond are withdrawn.
constexpr std::size_t MaxShown = 32;

// What the desktop may still show of one window.
struct Site {
  std::weak_ptr<detail::AppCore> core;
  std::string label;
  RateBound rate{PerSecond, G_USEC_PER_SEC};
  // By desktop id, oldest first; a tag's later notification takes its
  // earlier one's place.
  std::vector<std::pair<std::string, RefPtr<WebKitNotification>>> shown;
  // Whether the freedesktop server GLib talks to reads the body as markup;
  // until it has answered, assume so (most servers do).
  std::shared_ptr<bool> server_reads_markup = std::make_shared<bool>(true);
};

Site* site_of(gpointer window) {
  return static_cast<Site*>(g_object_get_data(G_OBJECT(window), SiteKey));
}

GApplication* application_of(const Site& site) {
  auto core = site.core.lock();
  return core && core->gtk_app ? G_APPLICATION(core->gtk_app.get()) : nullptr;
}

std::string desktop_id(const std::string& label, WebKitNotification* notification) {
  const char* tag = webkit_notification_get_tag(notification);
  if (tag && *tag) return label + "/tag/" + tag;
  return label + "/id/" + std::to_string(webkit_notification_get_id(notification));
}

void withdraw(Site& site, std::size_t at) {
  if (GApplication* app = application_of(site))
    g_application_withdraw_notification(app, site.shown[at].first.c_str());
  site.shown.erase(site.shown.begin() + static_cast<std::ptrdiff_t>(at));
}

void set_permissions(WebKitWebContext* context) {
  const auto* origins =
      static_cast<std::vector<std::string>*>(g_object_get_data(G_OBJECT(context), OriginsKey));
  GList* allowed = nullptr;
  if (origins)
    for (const auto& origin : *origins)
      allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Each web process is told the granted origins as it starts, so their pages
// read "granted" from their first script on; nothing is stored.
void on_initialize_permissions(WebKitWebContext* context, gpointer) { set_permissions(context); }

// The granted origins never ask: whoever asks is another origin or frame.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

// The engine closes a tag's earlier notification just before it shows the
// later one: withdrawing at once would take the bubble down and put up a
// new one. Later, the later one holds the tag's place and nothing is withdrawn.
void on_closed(WebKitNotification* notification, gpointer window) {
  struct Closed {
    RefPtr<GtkWindow> window;
    RefPtr<WebKitNotification> notification;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* closed = static_cast<Closed*>(data);
        Site* site = site_of(closed->window.get());
        if (!site) return G_SOURCE_REMOVE;
        auto it = std::ranges::find_if(site->shown, [&](const auto& entry) {
          return entry.second.get() == closed->notification.get();
        });
        if (it != site->shown.end())
          withdraw(*site, static_cast<std::size_t>(it - site->shown.begin()));
        return G_SOURCE_REMOVE;
      },
      new Closed{retain_ref(GTK_WINDOW(window)), retain_ref(notification)},
      [](gpointer data) { delete static_cast<Closed*>(data); });
}

gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer window) {
  Site* site = site_of(window);
  auto core = site ? site->core.lock() : nullptr;
  GApplication* app = site ? application_of(*site) : nullptr;
  if (!app || !site->rate.admit(g_get_monotonic_time())) {
    webkit_notification_close(notification);
    return TRUE;
  }
  std::string id = desktop_id(site->label, notification);
  auto desktop = adopt_ref(g_notification_new(webkit_notification_get_title(notification)));
  const char* body = webkit_notification_get_body(notification);
  if (body && *body)
    g_notification_set_body(desktop.get(), body_text(body, *site->server_reads_markup).c_str());
  auto icon = adopt_ref(g_themed_icon_new(core->context.settings.identifier.c_str()));
  g_notification_set_icon(desktop.get(), icon.get());
  g_notification_set_default_action_and_target(desktop.get(),
                                               (std::string("app.") + ClickAction).c_str(), "(ss)",
                                               site->label.c_str(), id.c_str());

  auto same =
      std::ranges::find_if(site->shown, [&](const auto& entry) { return entry.first == id; });
  if (same != site->shown.end()) site->shown.erase(same);
  if (site->shown.size() >= MaxShown) withdraw(*site, 0);
  site->shown.emplace_back(id, retain_ref(notification));
  g_signal_connect_object(notification, "closed", G_CALLBACK(on_closed), window, GConnectFlags{});
  g_application_send_notification(app, id.c_str(), desktop.get());
  return TRUE;
}

void withdraw_all(gpointer window) {
  Site* site = site_of(window);
  while (site && !site->shown.empty()) withdraw(*site, site->shown.size() - 1);
}

void on_window_destroy(GtkWidget* window, gpointer) { withdraw_all(window); }

// The windows outlive the application's run. At its end the withdrawals
// are written out at once: the process may end before the bus connection
// would have sent them.
void on_app_shutdown(GApplication* app, gpointer window) {
  Site* site = site_of(window);
  if (!site || site->shown.empty()) return;
  withdraw_all(window);
  if (GDBusConnection* bus = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

std::string click_token(GApplication* app);

// The default action of every notification: present the window, then tell
// the page, if the notification is still its own.
void on_click(GSimpleAction*, GVariant* target, gpointer data) {
  auto core = static_cast<std::weak_ptr<detail::AppCore>*>(data)->lock();
  if (!core || !core->gtk_app) return;
  const char* label = nullptr;
  const char* id = nullptr;
  g_variant_get(target, "(&s&s)", &label, &id);
  const auto* entry = core->find_window(label);
  if (!entry) return;
  (void)WebViewWindow(core, label).present(click_token(G_APPLICATION(core->gtk_app.get())));
  Site* site = site_of(entry->window);
  if (!site) return;
  auto it = std::ranges::find_if(site->shown, [&](const auto& shown) { return shown.first == id; });
  if (it == site->shown.end()) return;
  // The desktop has taken the notification down; only the page's own is left.
  const RefPtr<WebKitNotification> notification = std::move(it->second);
  site->shown.erase(it);
  webkit_notification_clicked(notification.get());
}

// GLib 2.74 hands the action no token of the freedesktop server's. Servers
// of version 1.2 of the notification protocol send one in "ActivationToken"
// just before "ActionInvoked"; these subscriptions come before GLib's own
// (made at the first notification), so the token is here when the action runs.
struct ServerTokens {
  RefPtr<GDBusConnection> bus;
  guint subscriptions[2] = {0, 0};
  std::map<std::uint32_t, std::string> by_id;  // tokens not yet followed by a click
  std::string for_click;                       // of the click being handled

  ~ServerTokens() {
    for (const guint id : subscriptions)
      if (id) g_dbus_connection_signal_unsubscribe(bus.get(), id);
  }
};

void on_server_signal(GDBusConnection*, const char*, const char*, const char*, const char* name,
                      GVariant* parameters, gpointer data) {
  auto* tokens = static_cast<ServerTokens*>(data);
  if (g_strcmp0(name, "ActivationToken") == 0 &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (tokens->by_id.size() >= 8) tokens->by_id.erase(tokens->by_id.begin());
    tokens->by_id[id] = token;
  } else if (g_strcmp0(name, "ActionInvoked") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    g_variant_get(parameters, "(u&s)", &id, nullptr);
    auto it = tokens->by_id.find(id);
    if (it == tokens->by_id.end()) return;
    tokens->for_click = std::move(it->second);
    tokens->by_id.erase(it);
    // Another application's click leaves nothing behind for ours.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
          static_cast<ServerTokens*>(data)->for_click.clear();
          return G_SOURCE_REMOVE;
        },
        tokens, nullptr);
  }
}

void listen_for_server_tokens(GApplication* app) {
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (!bus) return;
  auto* tokens = new ServerTokens;
  tokens->bus = retain_ref(bus);
  int at = 0;
  for (const char* member : {"ActivationToken", "ActionInvoked"})
    tokens->subscriptions[at++] = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", member,
        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal,
        tokens, nullptr);
  g_object_set_data_full(G_OBJECT(app), TokensKey, tokens,
                         [](gpointer p) { delete static_cast<ServerTokens*>(p); });
}

std::string click_token(GApplication* app) {
  std::string token = detail::emitted_activation_token(app);
  if (!token.empty()) return token;
  auto* tokens = static_cast<ServerTokens*>(g_object_get_data(G_OBJECT(app), TokensKey));
  return tokens ? std::exchange(tokens->for_click, {}) : "";
}

void install_click_action(const std::shared_ptr<detail::AppCore>& core) {
  auto* map = G_ACTION_MAP(core->gtk_app.get());
  if (g_action_map_lookup_action(map, ClickAction)) return;
  listen_for_server_tokens(G_APPLICATION(core->gtk_app.get()));
  auto action = adopt_ref(g_simple_action_new(ClickAction, G_VARIANT_TYPE("(ss)")));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(on_click), new std::weak_ptr<detail::AppCore>(core),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<detail::AppCore>*>(data); },
      GConnectFlags{});
  g_action_map_add_action(map, G_ACTION(action.get()));
}

// Where GLib sends notifications through the portal: in a sandbox, or when
// asked to (gportalsupport.c of GLib 2.74).
bool glib_uses_portal() {
  return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_getenv("SNAP") ||
         g_str_has_prefix(g_getenv("GTK_USE_PORTAL") ? g_getenv("GTK_USE_PORTAL") : "", "1");
}

// GLib sends the body as given. Through the freedesktop server, which may
// read it as markup, that would let a page's "<b>" become bold (or its "<"
// vanish); the other routes (GNOME Shell's, the portal) take plain text.
void ask_server_about_markup(GDBusConnection* connection, std::weak_ptr<bool> answer) {
  auto* hold = new std::weak_ptr<bool>(std::move(answer));
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.gtk.Notifications"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<bool>> hold(static_cast<std::weak_ptr<bool>*>(data));
        const GUniquePtr<GVariant> reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        gboolean gtk_route = FALSE;
        if (reply) g_variant_get(reply.get(), "(b)", &gtk_route);
        if (gtk_route || glib_uses_portal()) {
          if (auto flag = hold->lock()) *flag = false;
          return;
        }
        g_dbus_connection_call(
            G_DBUS_CONNECTION(source), "org.freedesktop.Notifications",
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "GetCapabilities",
            nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::weak_ptr<bool>> hold(static_cast<std::weak_ptr<bool>*>(data));
              const GUniquePtr<GVariant> reply(
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
              auto flag = hold->lock();
              if (!reply || !flag) return;
              const char** names = nullptr;
              g_variant_get(reply.get(), "(^a&s)", &names);
              *flag = names && g_strv_contains(names, "body-markup");
              g_free(static_cast<gpointer>(names));
            },
            hold.release());
      },
      hold);
}

}  // namespace

bool RateBound::admit(std::int64_t now_us) {
  while (!admitted_.empty() && now_us - admitted_.front() >= period_us_) admitted_.pop_front();
  if (admitted_.size() >= limit_) return false;
  admitted_.push_back(now_us);
  return true;
}

std::string body_text(const std::string& body, bool server_reads_markup) {
  if (!server_reads_markup) return body;
  const GUniquePtr<char> escaped(g_markup_escape_text(body.c_str(), -1));
  return escaped.get();
}

void handle_notifications(const std::shared_ptr<detail::AppCore>& core, const std::string& label,
                          GtkWindow* window, WebKitWebView* view,
                          std::vector<std::string> origins) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (!g_object_get_data(G_OBJECT(context), OriginsKey))
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_permissions), nullptr);
  g_object_set_data_full(G_OBJECT(context), OriginsKey,
                         new std::vector<std::string>(std::move(origins)),
                         [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
  set_permissions(context);
  g_signal_connect_object(view, "permission-request", G_CALLBACK(on_permission_request), window,
                          GConnectFlags{});

  auto* site = new Site;
  site->core = core;
  site->label = label;
  g_object_set_data_full(G_OBJECT(window), SiteKey, site,
                         [](gpointer p) { delete static_cast<Site*>(p); });
  g_signal_connect_object(view, "show-notification", G_CALLBACK(on_show), window, GConnectFlags{});
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);
  g_signal_connect_object(core->gtk_app.get(), "shutdown", G_CALLBACK(on_app_shutdown), window,
                          GConnectFlags{});
  install_click_action(core);
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(core->gtk_app.get())))
    ask_server_about_markup(bus, site->server_reads_markup);
}

}  // namespace platform
