// What a screen reader hears of the menu bar: its name, and each item's
// key in the item's description.
#pragma once

using GtkWidget = struct _GtkWidget;

namespace platform {

inline constexpr const char* MenuBarAccessibleName = "Main menu";

// Main thread. Names the window's menu bar and describes every item of its
// menus by its accelerator. GTK rebuilds the items when the menu changes,
// so this runs again after each change.
void describe_menu_bar(GtkWidget* window);

}  // namespace platform
