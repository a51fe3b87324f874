#include "platform/window/menu.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/app/app.h"
#include "platform/app/app_core.h"
#include "platform/glib/main_thread.h"
#include "platform/web/page_zoom.h"
#include "platform/window/fullscreen_notice.h"
#include "platform/window/menu_accessibility.h"
#include "platform/window/unresponsive_notice.h"
#include "platform/window/window_icon.h"

namespace platform {
namespace {

bool valid_id(const std::string& id) {
  return !id.empty() &&
         std::ranges::all_of(id, [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

RefPtr<GMenuItem> item_model(const char* label, const char* action, const char* accel_label) {
  auto item = adopt_ref(g_menu_item_new(label, action));
  if (accel_label) g_menu_item_set_attribute(item.get(), "accel", "s", accel_label);
  return item;
}

const detail::WindowEntry* active_entry(detail::AppCore& core) {
  GtkWindow* active = gtk_application_get_active_window(core.gtk_app.get());
  for (const auto& [label, entry] : core.windows)
    if (entry.window == active) return &entry;
  return nullptr;
}

WebKitWebView* active_view(detail::AppCore& core) {
  const detail::WindowEntry* entry = active_entry(core);
  return entry ? entry->view : nullptr;
}

void edit(detail::AppCore& core, const char* command) {
  WebKitWebView* view = active_view(core);
  if (!view) return;
  // Asking first lets the web process learn what the clipboard holds; a
  // paste sent straight away is otherwise dropped the first time.
  struct Request {
    RefPtr<WebKitWebView> view;
    std::string command;
  };
  auto* request = new Request{retain_ref(view), command};
  webkit_web_view_can_execute_editing_command(
      view, command, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        if (webkit_web_view_can_execute_editing_command_finish(request->view.get(), result,
                                                               nullptr))
          webkit_web_view_execute_editing_command(request->view.get(), request->command.c_str());
      },
      request);
}

void show_about(detail::AppCore& core) {
  const GeneratedContext& context = core.context;
  GtkWindow* parent = gtk_application_get_active_window(core.gtk_app.get());
  RefPtr<GdkTexture> logo;
  if (context.window_icon) logo = texture_from(*context.window_icon);
  const std::string& authors = context.package.authors;
  std::array<const char*, 2> author_list{authors.c_str(), nullptr};
  const std::string& name = context.settings.product_name;
  const GUniquePtr<char> summary(g_strdup_printf(
      /* Translators: the About window's line under the name; %s is the
         product's name. */
      _("Desktop window for the %s charting service"), name.c_str()));
  const std::string& description = context.package.description;
  gtk_show_about_dialog(
      parent, "program-name", name.c_str(), "version", context.settings.version.c_str(), "comments",
      description.empty() ? summary.get() : description.c_str(), "authors",
      authors.empty() ? nullptr : author_list.data(), "logo", logo.get(), nullptr);
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

void toggle_fullscreen(GtkWindow* window) {
  forget_page_fullscreen(window);
  if (gtk_window_is_fullscreen(window))
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

void on_active_window(detail::AppCore& core, void (*act)(GtkWindow*)) {
  if (GtkWindow* window = gtk_application_get_active_window(core.gtk_app.get())) act(window);
}

// Through the engine's own navigation, so the window's navigation policy
// decides each load like any other.
void reload(detail::AppCore& core) {
  const detail::WindowEntry* entry = active_entry(core);
  if (!entry) return;
  // A stuck web process would never take the load: ending it makes the
  // window load the page again, as the unresponsive notice's Reload does.
  if (page_stuck(gtk_widget_get_first_child(gtk_window_get_child(entry->window))))
    webkit_web_view_terminate_web_process(entry->view);
  else
    webkit_web_view_reload(entry->view);
}

void go_back(detail::AppCore& core) {
  WebKitWebView* view = active_view(core);
  if (view && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
}

void go_forward(detail::AppCore& core) {
  WebKitWebView* view = active_view(core);
  if (view && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
}

void on_active_page(detail::AppCore& core, void (*act)(WebKitWebView*)) {
  if (WebKitWebView* view = active_view(core)) act(view);
}

void zoom_in_active(detail::AppCore& core) { on_active_page(core, zoom_in); }
void zoom_out_active(detail::AppCore& core) { on_active_page(core, zoom_out); }
void actual_size_active(detail::AppCore& core) { on_active_page(core, zoom_to_actual_size); }

// How a standard item's keys reach it.
enum class Keys {
  Shown,      // none bound: only the menu's label
  Taken,      // bound for the application: taken before the page sees them
  AfterPage,  // bound on each window: the page has them first, and what it
              // leaves comes back to the window (the engine hands a key
              // event back when neither the page's scripts nor the engine's
              // own editing used it)
};

// The default menu's items: each action's label, its key as the menu
// shows it, more keys for the same, and how they are bound. The engine
// does Cut, Copy, Paste and Select All from the keyboard itself, so those
// keys never come back; it has no key for Undo and Redo, which come back
// and run the menu's item.
struct StandardAction {
  const char* name;
  const char* label;  // null: "About" and the product's name
  const char* accel;  // null: none
  Keys keys;
  void (*run)(detail::AppCore&);
  const char* editing_command = nullptr;  // instead of `run`: sent to the active web view
  std::array<const char*, 2> more_accels{};
};

constexpr StandardAction standard_actions[] = {
    {"about", nullptr, nullptr, Keys::Shown, show_about},
    {"quit", N_("Quit"), "<Control>q", Keys::Taken,
     [](detail::AppCore& core) { g_application_quit(G_APPLICATION(core.gtk_app.get())); }},
    {"close-window", N_("Close Window"), "<Control>w", Keys::Taken,
     [](detail::AppCore& core) { on_active_window(core, gtk_window_close); }},
    {"undo", N_("Undo"), "<Control>z", Keys::AfterPage, nullptr, WEBKIT_EDITING_COMMAND_UNDO},
    {"redo", N_("Redo"), "<Control><Shift>z", Keys::AfterPage, nullptr,
     WEBKIT_EDITING_COMMAND_REDO},
    {"cut", N_("Cut"), "<Control>x", Keys::AfterPage, nullptr, WEBKIT_EDITING_COMMAND_CUT},
    {"copy", N_("Copy"), "<Control>c", Keys::AfterPage, nullptr, WEBKIT_EDITING_COMMAND_COPY},
    {"paste", N_("Paste"), "<Control>v", Keys::AfterPage, nullptr, WEBKIT_EDITING_COMMAND_PASTE},
    {"select-all", N_("Select All"), "<Control>a", Keys::AfterPage, nullptr,
     WEBKIT_EDITING_COMMAND_SELECT_ALL},
    // The engine keeps Alt with an arrow for the page and never hands it
    // back, so Back and Forward take their keys first; in a text field
    // they move nothing on Linux.
    /* Translators: the View menu's item that goes to the page before, as
       a browser's Back does. */
    {"go-back", N_("Back"), "<Alt>Left", Keys::Taken, go_back},
    /* Translators: the View menu's item that goes to the page after, as a
       browser's Forward does. */
    {"go-forward", N_("Forward"), "<Alt>Right", Keys::Taken, go_forward},
    {"reload", N_("Reload"), "F5", Keys::AfterPage, reload, nullptr, {"<Control>r"}},
    /* Translators: the View menu's item that makes the page larger. */
    {"zoom-in",
     N_("Zoom In"),
     "<Control>plus",
     Keys::AfterPage,
     zoom_in_active,
     nullptr,
     {"<Control>equal", "<Control>KP_Add"}},
    /* Translators: the View menu's item that makes the page smaller. */
    {"zoom-out",
     N_("Zoom Out"),
     "<Control>minus",
     Keys::AfterPage,
     zoom_out_active,
     nullptr,
     {"<Control>KP_Subtract"}},
    /* Translators: the View menu's item that gives the page its own size
       again (100%). */
    {"zoom-actual-size",
     N_("Actual Size"),
     "<Control>0",
     Keys::AfterPage,
     actual_size_active,
     nullptr,
     {"<Control>KP_0"}},
    {"fullscreen", N_("Full Screen"), "F11", Keys::Taken,
     [](detail::AppCore& core) { on_active_window(core, toggle_fullscreen); }},
    {"minimize", N_("Minimize"), nullptr, Keys::Shown,
     [](detail::AppCore& core) { on_active_window(core, gtk_window_minimize); }},
    {"maximize", N_("Maximize"), nullptr, Keys::Shown,
     [](detail::AppCore& core) { on_active_window(core, toggle_maximized); }},
};

// The keys of an action: the one the menu shows, then the others.
std::vector<const char*> accels_of(const StandardAction& action) {
  std::vector<const char*> accels;
  if (action.accel) accels.push_back(action.accel);
  for (const char* more : action.more_accels)
    if (more) accels.push_back(more);
  return accels;
}

// The menu entry of a standard action; `about` labels the About item.
RefPtr<GMenuItem> standard_item(std::string_view name, const std::string& about) {
  for (const auto& action : standard_actions) {
    if (action.name != name) continue;
    const std::string detailed = std::string("app.") + action.name;
    return item_model(action.label ? _(action.label) : about.c_str(), detailed.c_str(),
                      action.accel);
  }
  std::abort();  // a name missing from the table is a programming error
}

void add_action(GtkApplication* app, const std::string& name, std::function<void()> run,
                bool enabled = true) {
  auto action = adopt_ref(g_simple_action_new(name.c_str(), nullptr));
  g_simple_action_set_enabled(action.get(), enabled);
  auto* owned = new std::function<void()>(std::move(run));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      owned, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
}

RefPtr<GMenu> section(std::initializer_list<RefPtr<GMenuItem>> items) {
  auto menu = adopt_ref(g_menu_new());
  for (const auto& item : items) g_menu_append_item(menu.get(), item.get());
  return menu;
}

void append_submenu(GMenu* bar, const char* title, std::initializer_list<RefPtr<GMenu>> sections) {
  auto submenu = adopt_ref(g_menu_new());
  for (const auto& s : sections)
    g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(s.get()));
  g_menu_append_submenu(bar, title, G_MENU_MODEL(submenu.get()));
}

}  // namespace

std::string gtk_accelerator_from(const std::string& text) {
  if (text.empty()) return {};
  std::string modifiers;
  std::string key;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, '+')) {
    if (!key.empty()) return {};  // a modifier after the key
    const std::string word = lower(part);
    if (word == "cmdorctrl" || word == "commandorcontrol" || word == "ctrl" || word == "control")
      modifiers += "<Control>";
    else if (word == "shift")
      modifiers += "<Shift>";
    else if (word == "alt" || word == "option")
      modifiers += "<Alt>";
    else if (word == "super" || word == "meta" || word == "cmd" || word == "command")
      modifiers += "<Super>";
    else if (!word.empty())
      key = word.size() == 1 ? word : part;
    else
      return {};
  }
  if (key.empty()) return {};
  std::string accel = modifiers + key;
  guint keyval = 0;
  GdkModifierType mods{};
  if (!gtk_accelerator_parse(accel.c_str(), &keyval, &mods) || keyval == 0) return {};
  return accel;
}

Result<MenuItem> MenuItem::create(std::string id, std::string text, bool enabled,
                                  const std::string& accelerator) {
  if (!valid_id(id)) return Error{"menu item id must be letters, digits and '-': \"" + id + "\""};
  MenuItem item;
  item.id_ = std::move(id);
  item.text_ = std::move(text);
  item.enabled_ = enabled;
  if (!accelerator.empty()) {
    item.gtk_accelerator_ = gtk_accelerator_from(accelerator);
    if (item.gtk_accelerator_.empty()) return Error{"not an accelerator: \"" + accelerator + "\""};
  }
  return item;
}

Result<Submenu> Submenu::create(std::string title, bool enabled, std::vector<MenuItem> items) {
  if (title.empty()) return Error{"a submenu needs a title"};
  Submenu submenu;
  submenu.title_ = std::move(title);
  submenu.enabled_ = enabled;
  submenu.model_ = adopt_ref(g_menu_new());
  for (const auto& item : items) {
    const std::string action = "app." + item.action_name();
    auto model =
        item_model(item.text().c_str(), action.c_str(),
                   item.gtk_accelerator().empty() ? nullptr : item.gtk_accelerator().c_str());
    g_menu_append_item(submenu.model_.get(), model.get());
  }
  submenu.items_ = std::move(items);
  return submenu;
}

Result<Menu> Menu::make_default(const App& app) {
  Menu menu;
  menu.model_ = adopt_ref(g_menu_new());
  const std::string& name = app.context().settings.product_name;
  /* Translators: the menu item that shows the About window; %s is the
     product's name. */
  const GUniquePtr<char> about_label(g_strdup_printf(_("About %s"), name.c_str()));
  const std::string about = about_label.get();
  auto item = [&](std::string_view action) { return standard_item(action, about); };
  GMenu* bar = menu.model_.get();
  // Each title's underscore marks its mnemonic: Alt and that letter open it.
  const std::string product_title = "_" + name;
  append_submenu(bar, product_title.c_str(), {section({item("about")}), section({item("quit")})});
  /* Translators: the menu bar's titles; the underscore marks the letter that
     opens each with Alt. */
  append_submenu(bar, _("_File"), {section({item("close-window")})});
  append_submenu(bar, _("_Edit"),
                 {section({item("undo"), item("redo")}),
                  section({item("cut"), item("copy"), item("paste"), item("select-all")})});
  append_submenu(bar, _("_View"),
                 {section({item("go-back"), item("go-forward"), item("reload")}),
                  section({item("zoom-in"), item("zoom-out"), item("zoom-actual-size")}),
                  section({item("fullscreen")})});
  append_submenu(bar, _("_Window"),
                 {section({item("minimize"), item("maximize")}), section({item("close-window")})});
  // An empty submenu opens as a blank sliver; Help holds the About item,
  // where Linux users look for it.
  append_submenu(bar, _("_Help"), {section({item("about")})});
  menu.titles_ = {product_title, _("_File"), _("_Edit"), _("_View"), _("_Window"), _("_Help")};
  return menu;
}

Status Menu::append(const Submenu& submenu) {
  if (!model_) return Error{"menu was not created"};
  for (const auto& item : submenu.items()) {
    const bool taken = std::ranges::any_of(
        own_items_, [&](const MenuItem& other) { return other.id() == item.id(); });
    if (taken) return Error{"menu item id used twice: " + item.id()};
  }
  g_menu_append_submenu(model_.get(), submenu.title().c_str(), submenu.model());
  titles_.push_back(submenu.title());
  own_items_.insert(own_items_.end(), submenu.items().begin(), submenu.items().end());
  return success();
}

namespace detail {

void install_standard_actions(AppCore& core) {
  GtkApplication* app = core.gtk_app.get();
  for (const auto& action : standard_actions) {
    add_action(app, action.name, [&core, &action] {
      if (action.editing_command)
        edit(core, action.editing_command);
      else
        action.run(core);
    });
    if (action.keys == Keys::Taken) {
      const std::string detailed = std::string("app.") + action.name;
      std::vector<const char*> accels = accels_of(action);
      accels.push_back(nullptr);
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels.data());
    }
  }
}

void install_menu(AppCore& core, const Menu& menu) {
  assert_main_thread();
  GtkApplication* app = core.gtk_app.get();
  if (core.menu) {
    for (const auto& item : core.menu->own_items())
      g_action_map_remove_action(G_ACTION_MAP(app), item.action_name().c_str());
  }
  for (const auto& item : menu.own_items()) {
    const std::weak_ptr<AppCore> weak = core.weak_from_this();
    add_action(
        app, item.action_name(),
        [weak, id = item.id()] {
          auto core = weak.lock();
          if (!core || !core->menu_handler) return;
          App handle(core);
          auto handler = core->menu_handler;  // may be replaced while it runs
          handler(handle, MenuEvent{id});
        },
        item.enabled());
    const std::string detailed = "app." + item.action_name();
    const char* none[] = {nullptr};
    const char* accels[] = {item.gtk_accelerator().c_str(), nullptr};
    gtk_application_set_accels_for_action(app, detailed.c_str(),
                                          item.gtk_accelerator().empty() ? none : accels);
  }
  gtk_application_set_menubar(app, menu.model());
  for (const auto& [label, entry] : core.windows) describe_menu_bar(GTK_WIDGET(entry.window));
}

}  // namespace detail

void bind_keys_after_page(GtkWindow* window) {
  assert_main_thread();
  GtkEventController* keys = gtk_shortcut_controller_new();
  // The bubble phase: a key reaches the window only once the page has
  // left it.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  for (const auto& action : standard_actions) {
    if (action.keys != Keys::AfterPage) continue;
    const std::string detailed = std::string("app.") + action.name;
    for (const char* accel : accels_of(action)) {
      GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel);
      if (!trigger) std::abort();  // a key of the table that GTK cannot read
      gtk_shortcut_controller_add_shortcut(
          GTK_SHORTCUT_CONTROLLER(keys),
          gtk_shortcut_new(trigger, gtk_named_action_new(detailed.c_str())));
    }
  }
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

}  // namespace platform
