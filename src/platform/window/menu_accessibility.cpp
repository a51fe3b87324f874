#include "platform/window/menu_accessibility.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

// gtk_accelerator_get_label's words, spelled as WAI-ARIA's aria-keyshortcuts
// wants them ("Control+Shift+Z").
std::string aria_key_shortcut(guint key, GdkModifierType modifiers) {
  std::string text;
  if (modifiers & GDK_CONTROL_MASK) text += "Control+";
  if (modifiers & GDK_ALT_MASK) text += "Alt+";
  if (modifiers & GDK_SHIFT_MASK) text += "Shift+";
  if (modifiers & GDK_SUPER_MASK) text += "Meta+";
  // WAI-ARIA's names for the keys that are not characters, and for the
  // plus sign, which separates the keys.
  static const struct {
    guint key;
    const char* name;
  } named[] = {{GDK_KEY_plus, "Plus"},
               {GDK_KEY_Left, "ArrowLeft"},
               {GDK_KEY_Right, "ArrowRight"},
               {GDK_KEY_Up, "ArrowUp"},
               {GDK_KEY_Down, "ArrowDown"}};
  for (const auto& n : named)
    if (n.key == key) return text + n.name;
  const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
  if (character > 0x20) {
    char utf8[8] = {};
    g_unichar_to_utf8(character, utf8);
    return text + utf8;
  }
  const char* name = gdk_keyval_name(key);
  return text + (name ? name : "");
}

// GtkModelButton, the item GTK makes of a menu model's entry, is private;
// only its type name and its "accel" property are there to read.
void describe_item(GtkWidget* item) {
  char* raw = nullptr;
  g_object_get(item, "accel", &raw, nullptr);
  const GUniquePtr<char> accel(raw);
  guint key = 0;
  GdkModifierType modifiers{};
  if (!accel || !gtk_accelerator_parse(accel.get(), &key, &modifiers) || key == 0) return;
  const GUniquePtr<char> label(gtk_accelerator_get_label(key, modifiers));
  const std::string shortcut = aria_key_shortcut(key, modifiers);
  gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 label.get(), GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS,
                                 shortcut.c_str(), -1);
}

void describe_items_under(GtkWidget* widget, GType item_type) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, item_type)) describe_item(child);
    describe_items_under(child, item_type);
  }
}

}  // namespace

void describe_menu_bar(GtkWidget* window) {
  for (GtkWidget* child = gtk_widget_get_first_child(window); child;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU_BAR(child)) continue;
    gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   MenuBarAccessibleName, -1);
    if (const GType item_type = g_type_from_name("GtkModelButton"))
      describe_items_under(child, item_type);
  }
}

}  // namespace platform
