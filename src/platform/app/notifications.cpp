#include "platform/app/notifications.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <utility>

#include "platform/app/app_core.h"
#include "platform/app/launch_token.h"
#include "platform/app/server_tokens.h"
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
// A bubble's text, whatever the page gives: enough for a line of title and
// a few of body, never a bubble that covers the screen.
constexpr std::size_t MaxTitleCharacters = 100;
constexpr std::size_t MaxBodyCharacters = 300;
constexpr std::size_t MaxBodyLines = 5;

// Characters that change the order text is shown in: the embeddings and
// overrides (U+202A to U+202E), the isolates (U+2066 to U+2069) and the
// marks (left-to-right, right-to-left, Arabic letter). What a page writes
// is shown in the order the Unicode bidirectional algorithm gives its
// letters, and nothing of the page can turn that around.
bool reorders(gunichar c) {
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e ||
         c == 0x200f || c == 0x061c;
}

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
  const char* title = webkit_notification_get_title(notification);
  auto desktop = adopt_ref(
      g_notification_new(notification_text(title ? title : "", MaxTitleCharacters, 1).c_str()));
  const char* given = webkit_notification_get_body(notification);
  const std::string body = notification_text(given ? given : "", MaxBodyCharacters, MaxBodyLines);
  if (!body.empty())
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

void listen_for_server_tokens(GApplication* app) {
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (!bus) return;
  g_object_set_data_full(G_OBJECT(app), TokensKey, new ServerTokens(bus),
                         [](gpointer p) { delete static_cast<ServerTokens*>(p); });
}

std::string click_token(GApplication* app) {
  std::string token = detail::emitted_activation_token(app);
  if (!token.empty()) return token;
  auto* tokens = static_cast<ServerTokens*>(g_object_get_data(G_OBJECT(app), TokensKey));
  return tokens ? tokens->take_for_click() : "";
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

std::string notification_text(std::string_view text, std::size_t max_characters,
                              std::size_t max_lines) {
  const GUniquePtr<char> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string out;
  std::size_t characters = 0;
  std::size_t lines = 1;
  bool cut = false;
  for (const char* at = valid.get(); *at; at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char(at);
    if (reorders(c)) continue;
    if (c == '\r' && at[1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      if (lines < max_lines) {
        ++lines;
        c = '\n';
      } else {
        c = ' ';
      }
    } else if (c == '\t') {
      c = ' ';
    } else if (g_unichar_type(c) == G_UNICODE_CONTROL) {
      continue;
    }
    if (characters == max_characters) {
      cut = true;
      break;
    }
    char encoded[6];
    out.append(encoded, static_cast<std::size_t>(g_unichar_to_utf8(c, encoded)));
    ++characters;
  }
  if (cut && max_characters > 0) {
    // The ellipsis takes the last character's place.
    const char* last = g_utf8_find_prev_char(out.c_str(), out.c_str() + out.size());
    out.resize(static_cast<std::size_t>(last - out.c_str()));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    out += "\u2026";
  }
  return out;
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
