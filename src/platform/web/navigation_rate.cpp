/*
 * Keeps a sliding one-second window of address changes for a web view and ends its web process
 * when the window overflows. The counter and a stopped flag are stored on the view itself; while
 * the flag is set no moves are counted, until take_address_flood_stop() clears it.
 */
#include "platform/web/navigation_rate.h"

#include <webkit/webkit.h>

#include <cstddef>

namespace platform {
namespace {

constexpr const char* MovesKey = "plotvane-address-moves";
constexpr const char* StoppedKey = "plotvane-address-flood-stopped";

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  auto* moves = static_cast<AddressMoves*>(g_object_get_data(G_OBJECT(view), MovesKey));
  if (!moves || g_object_get_data(G_OBJECT(view), StoppedKey) ||
      !moves->too_many(AddressMoves::Clock::now()))
    return;
  // Set before the callback is queued, so further moves arriving meanwhile cannot queue a second
  // termination. The queued source holds its own reference to the view.
  g_object_set_data(G_OBJECT(view), StoppedKey, GINT_TO_POINTER(1));
  // Not from inside the engine's own report of the move; ahead of the
  // rest of the flood still queued for the main loop.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

}  // namespace

bool AddressMoves::too_many(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= std::chrono::seconds(1)) recent_.pop_front();
  recent_.push_back(now);
  if (recent_.size() <= static_cast<std::size_t>(MaxAddressMovesPerSecond)) return false;
  // With 250 moves already inside the second, the 251st gets here; dropping the oldest keeps the
  // queue from growing past the limit.
  recent_.pop_front();
  return true;
}

void limit_address_moves(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), MovesKey, new AddressMoves,
                         [](gpointer p) { delete static_cast<AddressMoves*>(p); });
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
}

bool take_address_flood_stop(WebKitWebView* view) {
  if (!g_object_get_data(G_OBJECT(view), StoppedKey)) return false;
  g_object_set_data(G_OBJECT(view), StoppedKey, nullptr);
  return true;
}

}  // namespace platform
