// The menu bar's menus from the keyboard.
#pragma once

using GtkWindow = struct _GtkWindow;

namespace platform {

// Main thread. Keeps the arrow keys on the items of `window`'s menus, so
// that Return and Space run the item they reach. GTK 4.8 lets the focus
// step from a menu's items onto the scrolled area that holds them (in a
// menu of one item, Down does), where Return and Space do nothing.
void handle_menu_keys(GtkWindow* window);

}  // namespace platform
