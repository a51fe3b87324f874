#include "platform/window/focus_chain.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>

namespace platform {
namespace {

constexpr const char* ChainKey = "plotvane-focus-chain";

// The places of the chain, in Tab order.
enum Stop { Page = 0, Notice = 1, Bar = 2, StopCount = 3 };

// Lives as long as the window; the view, the notice and the bar are its
// children.
struct Chain {
  WebKitWebView* view = nullptr;
  std::array<GtkWidget*, StopCount> stops{};  // the page's is the view
  GtkDirectionType direction = GTK_DIR_TAB_FORWARD;
  guint handing_on = 0;
  // The last Tab left to the page. WebKit hands a key the page did not
  // take back to GTK once the page has moved the focus out, and that same
  // press must not move it a second time.
  guint32 page_tab_time = 0;
  guint page_tab_key = 0;

  ~Chain() {
    if (handing_on) g_source_remove(handing_on);
  }

  bool shown(int stop) const {
    GtkWidget* widget = stops[stop];
    return widget && gtk_widget_get_visible(widget) &&
           gtk_revealer_get_reveal_child(GTK_REVEALER(widget));
  }
  bool others_shown() const { return shown(Notice) || shown(Bar); }
  bool responsive() const { return webkit_web_view_get_is_web_process_responsive(view); }

  // The stop after (or before) `from` that takes the focus: a shown
  // control, or the page, which Tab skips while it does not answer and
  // something else can take the keys.
  int next(int from, GtkDirectionType towards, bool skip_stuck_page) const {
    const int step = towards == GTK_DIR_TAB_BACKWARD ? StopCount - 1 : 1;
    for (int i = 1; i <= StopCount; ++i) {
      const int stop = (from + i * step) % StopCount;
      if (stop == Page) {
        if (!skip_stuck_page || responsive()) return Page;
      } else if (shown(stop)) {
        return stop;
      }
    }
    return Page;
  }
};

Chain* chain_of(gpointer window) {
  return static_cast<Chain*>(g_object_get_data(G_OBJECT(window), ChainKey));
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
  return widget && ancestor && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

int stop_of(const Chain& chain, GtkWidget* focus) {
  if (within(focus, chain.stops[Notice])) return Notice;
  if (within(focus, chain.stops[Bar])) return Bar;
  return Page;
}

// GTK moves the focus on from where it last was inside a container.
void forget_focus(GtkWidget* widget) {
  gtk_widget_set_focus_child(widget, nullptr);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    forget_focus(child);
}

// Into a stop from outside: the page, or a control's first button going
// forward and its last going back.
void enter(GtkWindow* window, const Chain& chain, int stop, GtkDirectionType direction) {
  if (stop == Page) {
    gtk_widget_grab_focus(GTK_WIDGET(chain.view));
  } else {
    gtk_window_set_focus(window, nullptr);
    forget_focus(chain.stops[stop]);
    gtk_widget_child_focus(chain.stops[stop], direction);
  }
  gtk_window_set_focus_visible(window, TRUE);
}

gboolean on_key(GtkEventControllerKey* controller, guint key, guint, GdkModifierType modifiers,
                gpointer) {
  GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  auto* window = GTK_WINDOW(widget);
  Chain* chain = chain_of(window);
  if (!chain) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(window);
  const int at = stop_of(*chain, focus);

  if (key == GDK_KEY_F6) {
    if (!chain->others_shown() && within(focus, GTK_WIDGET(chain->view))) return FALSE;
    enter(window, *chain,
          chain->others_shown() ? chain->next(at, GTK_DIR_TAB_FORWARD, false) : Page,
          GTK_DIR_TAB_FORWARD);
    return TRUE;
  }

  const bool tab = key == GDK_KEY_Tab || key == GDK_KEY_KP_Tab || key == GDK_KEY_ISO_Left_Tab;
  if (!tab || (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK))) return FALSE;
  const GtkDirectionType direction = (key == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK))
                                         ? GTK_DIR_TAB_BACKWARD
                                         : GTK_DIR_TAB_FORWARD;
  chain->direction = direction;
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  const guint32 time = event ? gdk_event_get_time(event) : 0;
  if (at != Page && time != 0 && time == chain->page_tab_time && key == chain->page_tab_key)
    return TRUE;
  if (!chain->others_shown()) return FALSE;
  if (at != Page) {
    if (gtk_widget_child_focus(chain->stops[at], direction)) {
      gtk_window_set_focus_visible(window, TRUE);
      return TRUE;
    }
    enter(window, *chain, chain->next(at, direction, true), direction);
    return TRUE;
  }
  // A page that does not answer would swallow the keys.
  if (!chain->responsive() && chain->shown(Notice)) {
    enter(window, *chain, Notice, direction);
    return TRUE;
  }
  chain->page_tab_time = time;
  chain->page_tab_key = key;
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
        // Only from the view's hidden parts: GTK may already have taken it on
        // to one of the window's controls.
        GtkWidget* focus = gtk_window_get_focus(window);
        auto* view = GTK_WIDGET(chain->view);
        if (!focus || focus == view || !gtk_widget_is_ancestor(focus, view)) return G_SOURCE_REMOVE;
        enter(window, *chain, chain->next(Page, chain->direction, false), chain->direction);
        return G_SOURCE_REMOVE;
      },
      window, nullptr);
}

}  // namespace

void keep_focus_in_reach(GtkWindow* window, WebKitWebView* view, GtkWidget* notice,
                         GtkWidget* download_bar) {
  auto* chain = new Chain;
  chain->view = view;
  chain->stops = {GTK_WIDGET(view), notice, download_bar};
  g_object_set_data_full(G_OBJECT(window), ChainKey, chain,
                         [](gpointer p) { delete static_cast<Chain*>(p); });
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), nullptr);
}

}  // namespace platform
