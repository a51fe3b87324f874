/*
 * Keeps a revealer visible only while its child is shown or still moving: reveal_notice starts the
 * transition, and the handler that hide_when_concealed connects makes the widget invisible once
 * the concealing has finished.
 */
#include "platform/window/notice_presence.h"

#include <gtk/gtk.h>

namespace platform {
namespace {

// Hiding at once would cut the slide or fade short.
void on_child_revealed(GtkRevealer* notice, GParamSpec*, gpointer) {
  if (!gtk_revealer_get_reveal_child(notice) && !gtk_revealer_get_child_revealed(notice))
    gtk_widget_set_visible(GTK_WIDGET(notice), FALSE);
}

}  // namespace

void hide_when_concealed(GtkRevealer* notice) {
  gtk_widget_set_visible(GTK_WIDGET(notice), FALSE);
  g_signal_connect(notice, "notify::child-revealed", G_CALLBACK(on_child_revealed), nullptr);
}

void add_notice(GtkOverlay* overlay, GtkRevealer* notice) {
  hide_when_concealed(notice);
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(notice));
}

void reveal_notice(GtkRevealer* notice, bool shown) {
  // Visible first, since a revealer that is not on screen skips its transition.
  if (shown) gtk_widget_set_visible(GTK_WIDGET(notice), TRUE);
  gtk_revealer_set_reveal_child(notice, shown);
}

}  // namespace platform
