/*
 * Builds the failure window from a bold heading, a description and a Close button stacked in one
 * box, then presents it and returns without waiting for the user. Nothing is kept here: GTK owns
 * the widgets once they are in the window, and closing the window by button or by Escape lets go
 * of them all.
 */
#include "platform/app/start_up_failure_window.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/main_thread.h"

namespace platform {

void show_start_up_failure(GtkApplication* application, const std::string& title,
                           const std::string& heading, const std::string& description) {
  assert_main_thread();
  GtkWidget* window = gtk_window_new();
  gtk_window_set_application(GTK_WINDOW(window), application);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 520, -1);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);

  GtkWidget* heading_label = gtk_label_new(nullptr);
  // Escaping keeps a heading such as "R&D" valid markup; with a bare ampersand the label could not
  // parse it and would not show it.
  const GUniquePtr<char> markup(g_markup_printf_escaped("<b>%s</b>", heading.c_str()));
  gtk_label_set_markup(GTK_LABEL(heading_label), markup.get());
  gtk_label_set_xalign(GTK_LABEL(heading_label), 0);
  gtk_label_set_wrap(GTK_LABEL(heading_label), TRUE);

  // On standard error the description follows the heading's colon; here
  // it starts a sentence of its own. Selectable: an administrator may want
  // to copy it.
  std::string sentence = description;
  // The character calls below need valid, non-empty UTF-8. Any other text goes to the label as it
  // came.
  if (!sentence.empty() && g_utf8_validate(sentence.c_str(), -1, nullptr)) {
    const gunichar first = g_utf8_get_char(sentence.c_str());
    // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so the length is
    // passed on to replace().
    char upper[6];
    const gint length = g_unichar_to_utf8(g_unichar_totitle(first), upper);
    // Replaces the first character by its byte range, as the two forms can differ in length: a
    // dotless "ı" takes two bytes, its title case "I" one.
    sentence.replace(0, g_utf8_next_char(sentence.c_str()) - sentence.c_str(), upper,
                     static_cast<std::size_t>(length));
  }
  GtkWidget* description_label = gtk_label_new(sentence.c_str());
  gtk_label_set_xalign(GTK_LABEL(description_label), 0);
  gtk_label_set_wrap(GTK_LABEL(description_label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(description_label), 60);
  gtk_label_set_selectable(GTK_LABEL(description_label), TRUE);

  GtkWidget* close = gtk_button_new_with_mnemonic(_("_Close"));
  gtk_widget_set_halign(close, GTK_ALIGN_END);
  // Swapped, so that gtk_window_destroy receives the window and not the button that was clicked.
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_window_destroy), window);

  gtk_box_append(GTK_BOX(box), heading_label);
  gtk_box_append(GTK_BOX(box), description_label);
  gtk_box_append(GTK_BOX(box), close);
  gtk_window_set_child(GTK_WINDOW(window), box);

  // A screen reader reads the failure as the window's description.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(window), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                 description_label, nullptr, -1);
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                       gtk_named_action_new("window.close")));
  // The window takes over the controller, which already owns the shortcut with its trigger and
  // action, so none of them is released here.
  gtk_widget_add_controller(window, keys);

  gtk_window_set_default_widget(GTK_WINDOW(window), close);
  // Otherwise the focus could start in the description, which can take it because its text is
  // selectable.
  gtk_window_set_focus(GTK_WINDOW(window), close);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace platform
