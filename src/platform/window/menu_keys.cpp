#include "platform/window/menu_keys.h"

#include <gtk/gtk.h>

namespace platform {
namespace {

constexpr const char* WatchedKey = "plotvane-menu-keys";

void keep_focus_off_scrolling(GtkWidget* widget) {
  if (GTK_IS_SCROLLED_WINDOW(widget)) gtk_widget_set_focusable(widget, FALSE);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    keep_focus_off_scrolling(child);
}

// The bar makes a menu (a popover) for each of its titles, again when the
// menu model changes; each is seen to once.
void watch_menus(GtkWidget* widget) {
  if (GTK_IS_POPOVER_MENU(widget) && !g_object_get_data(G_OBJECT(widget), WatchedKey)) {
    keep_focus_off_scrolling(widget);
    g_object_set_data(G_OBJECT(widget), WatchedKey, GINT_TO_POINTER(1));
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    watch_menus(child);
}

void watch_bar_menus(GtkWidget* window) {
  for (GtkWidget* child = gtk_widget_get_first_child(window); child;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_POPOVER_MENU_BAR(child)) watch_menus(child);
}

}  // namespace

void handle_menu_keys(GtkWindow* window) {
  // A menu opens from the window's keys (F10, Alt and a title's letter) or
  // a click on the bar; both pass the window first.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* self, guint, guint, GdkModifierType,
                                  gpointer) -> gboolean {
                     watch_bar_menus(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "pressed",
                   G_CALLBACK(+[](GtkGestureClick* self, int, double, double, gpointer) {
                     watch_bar_menus(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(click));
}

}  // namespace platform
