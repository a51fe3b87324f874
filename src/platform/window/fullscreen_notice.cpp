/*
 * Shows a short notice over a web view whenever the page or its window goes full screen, handles
 * Escape for the window's own full screen, and refuses pointer lock. The overlay is built first,
 * and the window's handlers then find the notice through data kept on that overlay. State lives as
 * object data: the timer and the page's full screen on the notice, an early leave on the window.
 * WebKit's signals set these marks, and the window's change of state and its keys read them.
 */
#include "platform/window/fullscreen_notice.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/glib/glib_ptr.h"
#include "platform/window/notice_presence.h"

namespace platform {
namespace {

constexpr guint NoticeSeconds = 4;
constexpr const char* TimerKey = "plotvane-notice-timer";
// On the notice: set from the page's enter to its leave, so Escape can tell whose full screen it
// is.
constexpr const char* PageFullscreenKey = "plotvane-page-fullscreen";
constexpr const char* NoticeKey = "plotvane-fullscreen-notice";
// On the window: a page left full screen before the window had become so.
constexpr const char* LeftBeforeEnteredKey = "plotvane-page-left-before-entered";

// An id of 0 means no timer is pending. A stored id must belong to a live source, since GLib warns
// when asked to remove one that is gone.
void cancel_timer(GtkRevealer* notice) {
  const guint timer = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(notice), TimerKey));
  if (timer) g_source_remove(timer);
  g_object_set_data(G_OBJECT(notice), TimerKey, nullptr);
}

// Starts the time afresh on each call: shown at 0 s and again at 3 s, the notice hides at about 7
// s, not 4.
void reveal(GtkRevealer* revealer) {
  cancel_timer(revealer);
  reveal_notice(revealer, true);
  // The source holds its own reference to the revealer, released when the timer fires or is
  // cancelled.
  const guint timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, NoticeSeconds,
      [](gpointer data) -> gboolean {
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; a later
        // cancel_timer would otherwise remove a dead id.
        g_object_set_data(G_OBJECT(data), TimerKey, nullptr);
        reveal_notice(GTK_REVEALER(data), false);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(revealer), g_object_unref);
  g_object_set_data(G_OBJECT(revealer), TimerKey, GUINT_TO_POINTER(timer));
}

void conceal(GtkRevealer* revealer) {
  cancel_timer(revealer);
  reveal_notice(revealer, false);
}

// Null while the view is in no window.
GtkWindow* window_of(WebKitWebView* view) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

gboolean on_enter_fullscreen(WebKitWebView* view, gpointer notice) {
  if (GtkWindow* window = window_of(view)) forget_page_fullscreen(window);
  g_object_set_data(G_OBJECT(notice), PageFullscreenKey, GINT_TO_POINTER(1));
  reveal(GTK_REVEALER(notice));
  return FALSE;  // WebKit goes on to take the window full screen
}

gboolean on_leave_fullscreen(WebKitWebView* view, gpointer notice) {
  g_object_set_data(G_OBJECT(notice), PageFullscreenKey, nullptr);
  // The compositor has not yet answered the page's request: GTK, which does
  // not see the window full screen, lets the engine's way back go, and the
  // request would land after the page has left. It is undone as it lands.
  GtkWindow* window = window_of(view);
  if (window && !gtk_window_is_fullscreen(window))
    g_object_set_data(G_OBJECT(window), LeftBeforeEnteredKey, GINT_TO_POINTER(1));
  conceal(GTK_REVEALER(notice));
  return FALSE;
}

void on_window_fullscreened(GtkWindow* window, GParamSpec*, gpointer notice) {
  // Stealing reads and clears the mark at once, so it undoes one landing at most. The change that
  // unfullscreen then brings finds no mark and conceals the notice.
  const bool page_left = g_object_steal_data(G_OBJECT(window), LeftBeforeEnteredKey) != nullptr;
  if (page_left && gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
    return;
  }
  // A page's full screen arrives here too, after on_enter_fullscreen has shown the notice, so the
  // seconds count again from when the window really changed.
  if (gtk_window_is_fullscreen(window))
    reveal(GTK_REVEALER(notice));
  else
    conceal(GTK_REVEALER(notice));
}

// Escape leaves the window's own full screen; a page's full screen is the
// engine's to leave, which it does on Escape too.
gboolean on_window_key(GtkEventControllerKey* keys, guint key, guint, GdkModifierType modifiers,
                       gpointer notice) {
  // The default mask leaves out Caps Lock and Num Lock: Escape works with either on, while
  // Shift+Escape goes on to the page.
  if (key != GDK_KEY_Escape || (modifiers & gtk_accelerator_get_default_mod_mask()) != 0)
    return FALSE;
  auto* window = GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys)));
  if (!gtk_window_is_fullscreen(window) || g_object_get_data(G_OBJECT(notice), PageFullscreenKey))
    return FALSE;
  gtk_window_unfullscreen(window);
  return TRUE;
}

// A locked pointer has no way out that the user can see; no page needs it.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // FALSE leaves other kinds of request to further handlers or WebKit's default.
  if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

GtkWidget* with_fullscreen_notice(WebKitWebView* view) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));

  GtkWidget* label = gtk_label_new(_(FullscreenNoticeText));
  gtk_widget_add_css_class(label, "osd");
  gtk_widget_add_css_class(label, "app-notification");
  // GTK fixes a widget's accessible role once it is set, so it is given at construction.
  GtkWidget* status = GTK_WIDGET(
      g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_accessible_update_property(GTK_ACCESSIBLE(status), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _(FullscreenNoticeText), -1);
  gtk_box_append(GTK_BOX(status), label);
  GtkWidget* notice = gtk_revealer_new();
  gtk_widget_set_name(notice, FullscreenNoticeName);
  gtk_revealer_set_transition_type(GTK_REVEALER(notice), GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
  gtk_revealer_set_child(GTK_REVEALER(notice), status);
  gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice, GTK_ALIGN_START);
  gtk_widget_set_margin_top(notice, 24);
  // Clicks pass through the notice to the page beneath.
  gtk_widget_set_can_target(notice, FALSE);
  add_notice(GTK_OVERLAY(overlay), GTK_REVEALER(notice));
  g_signal_connect(notice, "destroy",
                   G_CALLBACK(+[](GtkWidget* self, gpointer) { cancel_timer(GTK_REVEALER(self)); }),
                   nullptr);

  // Tied to the notice's life: the handlers go when it does, and never get a dangling pointer.
  g_signal_connect_object(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), notice,
                          GConnectFlags{});
  g_signal_connect_object(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), notice,
                          GConnectFlags{});
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_object_set_data(G_OBJECT(overlay), NoticeKey, notice);
  return overlay;
}

void forget_page_fullscreen(GtkWindow* window) {
  g_object_set_data(G_OBJECT(window), LeftBeforeEnteredKey, nullptr);
}

// Call once for each window, as every call adds another handler and key controller. A widget
// without the stored notice is ignored.
void handle_window_fullscreen(GtkWindow* window, GtkWidget* with_notice) {
  auto* notice = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(with_notice), NoticeKey));
  if (!notice) return;
  g_signal_connect_object(window, "notify::fullscreened", G_CALLBACK(on_window_fullscreened),
                          notice, GConnectFlags{});
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture runs from the window down, so Escape is seen here before the page gets it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_object(keys, "key-pressed", G_CALLBACK(on_window_key), notice, GConnectFlags{});
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace platform
