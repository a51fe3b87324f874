/*
 * Keeps GTK's dark-theme property in step with the desktop's colour scheme, which the settings
 * portal publishes on the session bus. Starting only asks for the bus; once it is there, on_bus
 * subscribes to changes and asks for the present value. The reply and later signals both end in
 * State::apply, the one place that writes the property. The follower owns the State, so destroying
 * it ends the following.
 */
#include "platform/app/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"

namespace platform {

namespace {

constexpr const char* Portal = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* Settings = "org.freedesktop.portal.Settings";
constexpr const char* Namespace = "org.freedesktop.appearance";
constexpr const char* Key = "color-scheme";
constexpr const char* DarkProperty = "gtk-application-prefer-dark-theme";

}  // namespace

// Shared with the bus's callbacks, which may come after the follower has
// gone: they hold it weakly.
struct ColorSchemeFollower::State {
  RefPtr<GCancellable> cancel = adopt_ref(g_cancellable_new());
  RefPtr<GDBusConnection> bus;
  // Zero until on_bus has subscribed; the destructor unsubscribes only when it is not.
  guint subscription = 0;
  // GTK's own setting (settings.ini, XSETTINGS), taken before the first
  // change, for "no preference".
  std::optional<bool> gtk_own;

  void apply(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean current = FALSE;
    g_object_get(settings, DarkProperty, &current, nullptr);
    // Recorded once only: after the first write the property holds the portal's choice, no longer
    // GTK's own.
    if (!gtk_own) gtk_own = current != FALSE;
    // With GTK's own setting light, a portal value of 1 gives dark; a later 0 gives nothing in
    // dark_for, so the false kept in gtk_own brings light back.
    const bool dark = dark_for(g_variant_get_uint32(value)).value_or(*gtk_own);
    // The engine and GTK's theme follow the property's change.
    if (dark != (current != FALSE)) g_object_set(settings, DarkProperty, dark, nullptr);
  }
};

namespace {

using State = ColorSchemeFollower::State;

// The value itself, once out of the variants a reply wraps it in: "ReadOne"
// gives (v), the older "Read" (v) holding another v.
GVariant* unwrap(GVariant* reply) {
  // Each step yields a new reference, so the outer value is released once the inner one is held,
  // and the caller owns the result. For a number, "ReadOne" takes one turn of the loop and "Read"
  // two.
  GVariant* value = g_variant_get_child_value(reply, 0);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer data) {
  // The weak pointer belongs to the subscription, which deletes it when it ends, so it is not
  // freed here.
  auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
  if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from the parameters; the value is a new reference, hence its
  // owner below.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  const GUniquePtr<GVariant> owned(value);
  if (g_strcmp0(name_space, Namespace) == 0 && g_strcmp0(key, Key) == 0) state->apply(value);
}

void read_value(const std::shared_ptr<State>& state, const char* method);

void on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  // Takes back the pointer allocated for this one call, so it is freed on every path, cancellation
  // included.
  const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
  GErrorOut error;
  const GUniquePtr<GVariant> reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  auto state = weak->lock();
  if (!state) return;
  if (reply) {
    const GUniquePtr<GVariant> value(unwrap(reply.get()));
    state->apply(value.get());
    return;
  }
  // A portal older than version 2 has only "Read".
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
    read_value(state, "Read");
}

// Asking for a reply of type (v) turns any other shape into an error, so unwrap can count on a
// first child.
void read_value(const std::shared_ptr<State>& state, const char* method) {
  g_dbus_connection_call(state->bus.get(), Portal, PortalPath, Settings, method,
                         g_variant_new("(ss)", Namespace, Key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, state->cancel.get(), on_read,
                         new std::weak_ptr<State>(state));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  auto state = weak->lock();
  if (!bus || !state) {
    // The finished call gave a reference of its own, to be dropped when the follower has gone
    // meanwhile.
    if (bus) g_object_unref(bus);
    return;
  }
  state->bus = adopt_ref(bus);
  // Subscribed before the value is read, so no change falls between the two.
  state->subscription = g_dbus_connection_signal_subscribe(
      bus, Portal, Settings, "SettingChanged", PortalPath, Namespace, G_DBUS_SIGNAL_FLAGS_NONE,
      on_changed, new std::weak_ptr<State>(state),
      [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); });
  read_value(state, "ReadOne");
}

}  // namespace

std::optional<bool> dark_for(std::uint32_t portal_value) {
  if (portal_value == 1) return true;
  if (portal_value == 2) return false;
  return std::nullopt;
}

std::unique_ptr<ColorSchemeFollower> ColorSchemeFollower::start() {
  assert_main_thread();
  std::unique_ptr<ColorSchemeFollower> follower(new ColorSchemeFollower);
  follower->state_ = std::make_shared<State>();
  g_bus_get(G_BUS_TYPE_SESSION, follower->state_->cancel.get(), on_bus,
            new std::weak_ptr<State>(follower->state_));
  return follower;
}

// Calls still pending finish as cancelled, and their callbacks then find the State gone.
ColorSchemeFollower::~ColorSchemeFollower() {
  g_cancellable_cancel(state_->cancel.get());
  if (state_->bus && state_->subscription)
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
}

}  // namespace platform
