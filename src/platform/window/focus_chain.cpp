#include "platform/window/focus_chain.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace platform {
namespace {

constexpr const char* ChainKey = "plotvane-focus-chain";

// Lives as long as the window; the view and the notice are its children.
struct Chain {
  WebKitWebView* view = nullptr;
  GtkWidget* notice = nullptr;
  GtkDirectionType direction = GTK_DIR_TAB_FORWARD;
  guint handing_on = 0;

  ~Chain() {
    if (handing_on) g_source_remove(handing_on);
  }
};

Chain* chain_of(gpointer window) {
  return static_cast<Chain*>(g_object_get_data(G_OBJECT(window), ChainKey));
}

bool notice_shown(const Chain& chain) {
  return gtk_widget_get_visible(chain.notice) &&
         gtk_revealer_get_reveal_child(GTK_REVEALER(chain.notice));
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
  return widget && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// Into the notice from outside, at its first button going forward and its
// last going back.
void enter_notice(GtkWindow* window, const Chain& chain, GtkDirectionType direction) {
  gtk_window_set_focus(window, nullptr);
  gtk_widget_child_focus(chain.notice, direction);
  gtk_window_set_focus_visible(window, TRUE);
}

void enter_page(GtkWindow* window, const Chain& chain) {
  gtk_widget_grab_focus(GTK_WIDGET(chain.view));
  gtk_window_set_focus_visible(window, TRUE);
}

gboolean on_key(GtkEventControllerKey* controller, guint key, guint, GdkModifierType modifiers,
                gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  auto* window = GTK_WINDOW(widget);
  Chain* chain = chain_of(window);
  if (!chain) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(window);
  const bool in_notice = within(focus, chain->notice);
  const bool shown = notice_shown(*chain);

  if (key == GDK_KEY_F6) {
    if (!shown) {
      if (within(focus, GTK_WIDGET(chain->view))) return FALSE;
      enter_page(window, *chain);
      return TRUE;
    }
    if (in_notice)
      enter_page(window, *chain);
    else
      enter_notice(window, *chain, GTK_DIR_TAB_FORWARD);
    return TRUE;
  }

  const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_KP_Tab || key == GDK_KEY_ISO_Left_Tab;
  if (!tab || (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK))) return FALSE;
  const GtkDirectionType direction = (key == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK))
                                         ? GTK_DIR_TAB_BACKWARD
                                         : GTK_DIR_TAB_FORWARD;
  chain->direction = direction;
  if (!shown) return FALSE;
  const bool responsive = webkit_web_view_get_is_web_process_responsive(chain->view);
  if (in_notice) {
    if (gtk_widget_child_focus(chain->notice, direction)) {
      gtk_window_set_focus_visible(window, TRUE);
      return TRUE;
    }
    // Past the notice's last button: the page, unless it does not answer,
    // where the keys would be lost; then round the notice again.
    if (responsive)
      enter_page(window, *chain);
    else
      enter_notice(window, *chain, direction);
    return TRUE;
  }
  if (!responsive) {
    enter_notice(window, *chain, direction);
    return TRUE;
  }
  return FALSE;
}

// WebKit hands the focus on past the page's ends to the next widget GTK
// finds, which is one of the view's own hidden parts: the keys go nowhere
// from there. Decided after the focus change has settled.
void on_focus_changed(GtkWindow* window, GParamSpec*, gpointer) {
  Chain* chain = chain_of(window);
  if (!chain || chain->handing_on) return;
  GtkWidget* focus = gtk_window_get_focus(window);
  auto* view = GTK_WIDGET(chain->view);
  if (!focus || focus == view || !gtk_widget_is_ancestor(focus, view)) return;
  chain->handing_on = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* window = GTK_WINDOW(data);
        Chain* chain = chain_of(window);
        if (!chain) return G_SOURCE_REMOVE;
        chain->handing_on = 0;
        if (notice_shown(*chain))
          enter_notice(window, *chain, chain->direction);
        else
          enter_page(window, *chain);
        return G_SOURCE_REMOVE;
      },
      window, nullptr);
}

}  // namespace

void keep_focus_in_reach(GtkWindow* window, WebKitWebView* view, GtkWidget* notice) {
  g_object_set_data_full(G_OBJECT(window), ChainKey, new Chain{view, notice},
                         [](gpointer p) { delete static_cast<Chain*>(p); });
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), nullptr);
}

}  // namespace platform
