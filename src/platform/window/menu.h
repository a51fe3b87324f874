// The menu bar: the platform's default menu, submenus of the application's
// own, and items whose activation reaches the application's menu handler.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/result.h"

using GtkWindow = struct _GtkWindow;

namespace platform {

class App;

class MenuItem {
 public:
  // The id becomes the item's action name: letters, digits and '-'. The
  // accelerator is written like "CmdOrCtrl+Shift+H" (empty for none).
  static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                 const std::string& accelerator);

  const std::string& id() const { return id_; }
  const std::string& text() const { return text_; }
  bool enabled() const { return enabled_; }
  const std::string& gtk_accelerator() const { return gtk_accelerator_; }
  std::string action_name() const { return "item." + id_; }

 private:
  std::string id_;
  std::string text_;
  bool enabled_ = true;
  std::string gtk_accelerator_;  // "<Control><Shift>h"
};

class Submenu {
 public:
  static Result<Submenu> create(std::string title, bool enabled, std::vector<MenuItem> items);
  const std::string& title() const { return title_; }
  bool enabled() const { return enabled_; }
  const std::vector<MenuItem>& items() const { return items_; }
  GMenuModel* model() const { return G_MENU_MODEL(model_.get()); }

 private:
  std::string title_;
  bool enabled_ = true;
  std::vector<MenuItem> items_;
  RefPtr<GMenu> model_;
};

class Menu {
 public:
  // The Linux default menu bar: the application submenu (About, Quit),
  // File, Edit, View, Window and Help, acting through the platform alone.
  static Result<Menu> make_default(const App& app);

  Status append(const Submenu& submenu);

  // Top-level titles, left to right, each with its mnemonic ("_File").
  const std::vector<std::string>& titles() const { return titles_; }
  // The application's own items, which reach its menu handler.
  const std::vector<MenuItem>& own_items() const { return own_items_; }
  GMenuModel* model() const { return G_MENU_MODEL(model_.get()); }

 private:
  std::vector<std::string> titles_;
  std::vector<MenuItem> own_items_;
  RefPtr<GMenu> model_;
};

// Main thread. Binds on `window` the standard items' keys that its page
// has first (the Edit items', Reload's, the zoom's).
void bind_keys_after_page(GtkWindow* window);

// "CmdOrCtrl+Shift+H" -> "<Control><Shift>h"; empty when it names no key.
std::string gtk_accelerator_from(const std::string& text);

namespace detail {
struct AppCore;
// The standard items' actions and their bound keys; installed at start-up.
void install_standard_actions(AppCore& core);
// Puts `menu` on the menu bar and binds its own items' actions and keys.
void install_menu(AppCore& core, const Menu& menu);
}  // namespace detail

}  // namespace platform
