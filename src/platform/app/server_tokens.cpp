/*
 * Pairs each activation token with the click that follows it. The constructor subscribes to two
 * signals of the notification server. on_signal files a token under its notification id and moves
 * it to for_click_ when an action arrives for the same id; take_for_click then hands it out and
 * empties the field. A low-priority idle clears a token that was not taken.
 */
#include "platform/app/server_tokens.h"

#include <utility>

namespace platform {
namespace {

// Tokens kept for clicks still to come; the oldest beyond are dropped.
constexpr std::size_t MaxWaiting = 8;

}  // namespace

ServerTokens::ServerTokens(GDBusConnection* bus) {
  if (!bus) return;
  bus_ = retain_ref(bus);
  int at = 0;
  for (const char* member : {"ActivationToken", "ActionInvoked"})
    subscriptions_[at++] = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", member,
        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char* name,
           GVariant* parameters,
           gpointer self) { static_cast<ServerTokens*>(self)->on_signal(name, parameters); },
        this, nullptr);
}

ServerTokens::~ServerTokens() {
  for (const guint id : subscriptions_)
    if (id) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
  // The idle holds a bare pointer to this object, so it must go before the object does.
  if (drop_for_click_) g_source_remove(drop_for_click_);
}

void ServerTokens::on_signal(const char* name, GVariant* parameters) {
  if (!name || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  std::uint32_t id = 0;
  const char* text = nullptr;
  // "&s" borrows the text from `parameters`; the assignment to by_id_ below makes the copy that
  // outlives the signal.
  g_variant_get(parameters, "(u&s)", &id, &text);
  if (g_strcmp0(name, "ActivationToken") == 0) {
    // The map is ordered by id, so the lowest id goes: with 3 to 10 waiting, a token for 11 pushes
    // out 3.
    if (by_id_.size() >= MaxWaiting) by_id_.erase(by_id_.begin());
    by_id_[id] = text;
    return;
  }
  if (g_strcmp0(name, "ActionInvoked") != 0) return;
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  for_click_ = std::move(it->second);
  by_id_.erase(it);
  // GLib's own handler of the click runs at the default priority.
  if (!drop_for_click_)
    drop_for_click_ = g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer self) -> gboolean {
          auto* tokens = static_cast<ServerTokens*>(self);
          // Zeroed because the source ends with this return; the destructor must not remove it
          // again, and the next click must queue a new one.
          tokens->drop_for_click_ = 0;
          tokens->for_click_.clear();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

std::string ServerTokens::take_for_click() { return std::exchange(for_click_, {}); }

}  // namespace platform
