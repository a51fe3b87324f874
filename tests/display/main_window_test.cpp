// The main window as the user gets it: its size, its menu bar and "Back to Chart".
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "config/build_config.h"
#include "main/menu_handler.h"
#include "platform/window/fullscreen_notice.h"
#include "platform/window/window.h"
#include "shell_fixture.h"

// Last: Xlib defines macros such as Status.
#include <X11/Xatom.h>
#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

namespace {

using display_test::press_keys;
using display_test::run_shell;
using display_test::wait_until;
using namespace std::chrono_literals;

struct MainWindow {
  GtkWindow* window;
  WebKitWebView* view;
};

MainWindow main_window(platform::App& app) {
  auto handle = app.window("main");
  if (!handle) return {nullptr, nullptr};
  return {handle->gtk_window(), handle->web_view()};
}

bool view_size_is(WebKitWebView* view, int width, int height) {
  return gtk_widget_get_mapped(GTK_WIDGET(view)) &&
         gtk_widget_get_width(GTK_WIDGET(view)) == width &&
         gtk_widget_get_height(GTK_WIDGET(view)) == height;
}

TEST(MainWindow, WebViewOpensAt1280x820AndStopsShrinkingAt900x600) {
  run_shell([](platform::App& app) {
    MainWindow main = main_window(app);
    ASSERT_TRUE(main.window);
    EXPECT_STREQ(gtk_window_get_title(main.window), "Plotvane");
    EXPECT_TRUE(wait_until([&] { return view_size_is(main.view, 1280, 820); }))
        << gtk_widget_get_width(GTK_WIDGET(main.view)) << "x"
        << gtk_widget_get_height(GTK_WIDGET(main.view));
    // The page measures the same, whatever GTK or the compositor draws
    // around it. The web process learns the size a moment after the view;
    // each answer of the page is an event, so ask until it has it.
    const char* inner = "return innerWidth + 'x' + innerHeight";
    std::string page_size;
    for (int i = 0; i < 50 && page_size != "1280x820"; ++i)
      page_size = display_test::run_js(main.view, inner);
    EXPECT_EQ(page_size, "1280x820");

    // Sharp at any output scale: the window and its pages draw at the
    // scale of the monitor it is on (2 under scale_2, in device pixels
    // 2560 x 1640 for the view).
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main.window));
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(
        gtk_widget_get_display(GTK_WIDGET(main.window)), surface);
    ASSERT_TRUE(monitor);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    EXPECT_TRUE(wait_until([&] { return gdk_surface_get_scale_factor(surface) == scale; }));
    EXPECT_EQ(display_test::run_js(main.view, "return String(window.devicePixelRatio)"),
              std::to_string(scale));

    // Ask the desktop for a far smaller window, as a user's drag would
    // (mutter cannot be asked).
    if (display_test::desktop({"can", "name-windows"}) != "yes") return;
    const std::string id = display_test::desktop_id(main.window);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(display_test::desktop({"resize", id, "300", "200"}));
    EXPECT_TRUE(
        wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(main.view)) < 1280; }, 10s));
    EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(main.view)), 900);
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(main.view)), 600);
  });
}

}  // namespace

namespace {

std::string label_of(GMenuModel* model, int index) {
  char* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, "label", "s", &label)) return {};
  std::string text = label;
  g_free(label);
  return text;
}

std::string action_of(GMenuModel* model, int index) {
  char* action = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, "action", "s", &action)) return {};
  std::string text = action;
  g_free(action);
  return text;
}

// The items of a submenu, sections flattened, as "label=action".
std::vector<std::string> items_of(GMenuModel* submenu) {
  std::vector<std::string> items;
  for (int i = 0; i < g_menu_model_get_n_items(submenu); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(submenu, i, G_MENU_LINK_SECTION)) {
      for (const auto& item : items_of(section)) items.push_back(item);
      g_object_unref(section);
    } else {
      items.push_back(label_of(submenu, i) + "=" + action_of(submenu, i));
    }
  }
  return items;
}

std::vector<std::string> accels_of(GtkApplication* app, const char* action) {
  std::vector<std::string> accels;
  char** list = gtk_application_get_accels_for_action(app, action);
  for (char** a = list; a && *a; ++a) accels.emplace_back(*a);
  g_strfreev(list);
  return accels;
}

TEST(MainWindow, MenuBarIsTheDefaultMenuThenGoWithBackToChart) {
  run_shell([](platform::App& app) {
    GtkApplication* gtk_app = app.gtk_application();
    GMenuModel* bar = gtk_application_get_menubar(gtk_app);
    ASSERT_TRUE(bar);
    std::vector<std::string> titles;
    const int count = g_menu_model_get_n_items(bar);
    titles.reserve(count);
    for (int i = 0; i < count; ++i) titles.push_back(label_of(bar, i));
    // Each with its mnemonic.
    EXPECT_EQ(titles, (std::vector<std::string>{"_Plotvane", "_File", "_Edit", "_View", "_Window",
                                                "_Help", "_Go"}));

    auto submenu = [&](int index) {
      GMenuModel* model = g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU);
      auto items = items_of(model);
      g_object_unref(model);
      return items;
    };
    EXPECT_EQ(submenu(0), (std::vector<std::string>{"About Plotvane=app.about", "Quit=app.quit"}));
    EXPECT_EQ(submenu(1), (std::vector<std::string>{"Close Window=app.close-window"}));
    EXPECT_EQ(submenu(2), (std::vector<std::string>{"Undo=app.undo", "Redo=app.redo", "Cut=app.cut",
                                                    "Copy=app.copy", "Paste=app.paste",
                                                    "Select All=app.select-all"}));
    EXPECT_EQ(submenu(3), (std::vector<std::string>{
                              "Back=app.go-back", "Forward=app.go-forward", "Reload=app.reload",
                              "Zoom In=app.zoom-in", "Zoom Out=app.zoom-out",
                              "Actual Size=app.zoom-actual-size", "Full Screen=app.fullscreen"}));
    EXPECT_EQ(submenu(4),
              (std::vector<std::string>{"Minimize=app.minimize", "Maximize=app.maximize",
                                        "Close Window=app.close-window"}));
    EXPECT_EQ(submenu(6), (std::vector<std::string>{"Back to Chart=app.item.back-to-chart"}));

    // Back to Chart's keys are bound for the application, as are Back's
    // and Forward's; the keys a page has first are bound on the window.
    auto bound = accels_of(gtk_app, "app.item.back-to-chart");
    ASSERT_EQ(bound.size(), 1u);
    guint key = 0;
    GdkModifierType modifiers{};
    ASSERT_TRUE(gtk_accelerator_parse(bound[0].c_str(), &key, &modifiers));
    EXPECT_EQ(key, GDK_KEY_h);
    EXPECT_EQ(modifiers, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ(accels_of(gtk_app, "app.go-back"), std::vector<std::string>{"<Alt>Left"});
    EXPECT_EQ(accels_of(gtk_app, "app.go-forward"), std::vector<std::string>{"<Alt>Right"});
    for (const char* after_page :
         {"app.undo", "app.redo", "app.cut", "app.copy", "app.paste", "app.select-all",
          "app.reload", "app.zoom-in", "app.zoom-out", "app.zoom-actual-size"})
      EXPECT_TRUE(accels_of(gtk_app, after_page).empty()) << after_page;

    // The window shows the bar.
    const MainWindow main = main_window(app);
    bool shown = false;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(main.window)); c;
         c = gtk_widget_get_next_sibling(c))
      shown = shown || (GTK_IS_POPOVER_MENU_BAR(c) && gtk_widget_get_mapped(c));
    EXPECT_TRUE(shown);
  });
}

TEST(MainWindow, BackToChartLoadsTheChartByItemAndByKeysAlsoWhenAlreadyThere) {
  run_shell([](platform::App& app) {
    MainWindow main = main_window(app);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main.view)); }));
    ASSERT_TRUE(display_test::wait_for_opening_page(main.view));
    // Nothing serves the chart here: it gave way to the error page, and so
    // does every chart loaded below.
    const std::string error_page = std::string(config::ErrorPageUrl) + "?what=offline";
    ASSERT_EQ(webkit_web_view_get_uri(main.view), error_page);
    display_test::LoadWatch loads(main.view);
    auto chart_gave_way = [&](const std::string& uri) { return uri == error_page; };

    EXPECT_TRUE(loads
                    .run_to_load(
                        [&] {
                          g_action_group_activate_action(G_ACTION_GROUP(app.gtk_application()),
                                                         "item.back-to-chart", nullptr);
                        },
                        chart_gave_way)
                    .ended());

    // Real key presses, through the display server, into the focused window.
    ASSERT_TRUE(display_test::focus_for_keys(main.window));
    EXPECT_TRUE(loads
                    .run_to_load([&] { EXPECT_TRUE(display_test::press_keys({"ctrl+shift+h"})); },
                                 chart_gave_way)
                    .ended());
  });
}

// The first label in `root`'s tree with the text `text`, popovers included.
GtkWidget* find_label(GtkWidget* root, const char* text) {
  if (GTK_IS_LABEL(root) && g_strcmp0(gtk_label_get_text(GTK_LABEL(root)), text) == 0) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_label(c, text)) return found;
  return nullptr;
}

GtkWidget* menu_bar_of(GtkWindow* window) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c;
       c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_POPOVER_MENU_BAR(c)) return c;
  return nullptr;
}

bool menu_open(GtkWidget* bar) {
  GtkWidget* item = find_label(bar, "Back to Chart");
  return item && gtk_widget_get_mapped(item);
}

// Whether any of the bar's menus shows.
bool menu_bar_menu_open(GtkWidget* root) {
  if (GTK_IS_POPOVER(root) && gtk_widget_get_mapped(root)) return true;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
    if (menu_bar_menu_open(c)) return true;
  return false;
}

// The menu bar as a user works it, in a fresh window each: F10 and the
// arrow keys reach "Go" and its item, Escape closes it, Return and Space
// run the item, Alt and a menu's letter open it; the pointer opens "Go".
TEST(MainWindow, TheMenuBarWorksWithKeys) {
  run_shell([](platform::App& app) {
    const MainWindow main = main_window(app);
    ASSERT_TRUE(display_test::wait_for_opening_page(main.view));
    GtkWidget* bar = menu_bar_of(main.window);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(display_test::focus_for_keys(main.window));
    // Nothing serves the chart here: "Back to Chart" ends on the error page.
    const std::string error_page = std::string(config::ErrorPageUrl) + "?what=offline";
    ASSERT_EQ(webkit_web_view_get_uri(main.view), error_page);
    display_test::LoadWatch loads(main.view);
    auto chart_gave_way = [&](const std::string& uri) { return uri == error_page; };

    // The same way again, and Return runs the item; then Alt+G opens "Go"
    // and Space runs it.
    const std::vector<std::vector<std::string>> ways{{"F10", "Left", "Down", "Return"},
                                                     {"alt+g", "Down", "space"}};
    auto item_focused = [&] {
      GtkWidget* label = find_label(bar, "Back to Chart");
      return label && gtk_widget_has_focus(gtk_widget_get_parent(label));
    };
    for (const auto& way : ways) {
      SCOPED_TRACE(way.front() + " ... " + way.back());
      for (std::size_t i = 0; i + 1 < way.size(); ++i) {
        const std::string& key = way[i];
        ASSERT_TRUE(press_keys({key}));
        ASSERT_TRUE(wait_until([&] {
          if (key == "Down") return item_focused();
          if (key == "F10") return menu_bar_menu_open(bar);
          return menu_open(bar);
        })) << key;
      }
      EXPECT_TRUE(loads.run_to_load([&] { EXPECT_TRUE(press_keys({way.back()})); }, chart_gave_way)
                      .ended());
      EXPECT_TRUE(wait_until([&] { return !menu_bar_menu_open(bar); }));
    }
    // F10 opens the first menu; "Go" is the last, one step to the left.
    // Each key waits for what the one before did to show.
    ASSERT_TRUE(press_keys({"F10"}));
    ASSERT_TRUE(wait_until([&] {
      GtkWidget* about = find_label(bar, "About Plotvane");
      return about && gtk_widget_get_mapped(about);
    }));
    ASSERT_TRUE(press_keys({"Left"}));
    ASSERT_TRUE(wait_until([&] { return menu_open(bar); }));
    GtkWidget* button = gtk_widget_get_parent(find_label(bar, "Back to Chart"));
    ASSERT_TRUE(press_keys({"Down"}));
    EXPECT_TRUE(wait_until([&] { return gtk_widget_has_focus(button); }));
    ASSERT_TRUE(press_keys({"Escape"}));
    EXPECT_TRUE(wait_until([&] { return !menu_open(bar); }));
  });
}

using display_test::find_named;

// The window's own full screen tells how to leave it, as a page's does,
// and Escape leaves it.
TEST(MainWindow, F11ShowsTheFullScreenNoticeAndEscapeLeaves) {
  run_shell([](platform::App& app) {
    MainWindow main = main_window(app);
    ASSERT_TRUE(display_test::wait_for_opening_page(main.view));
    auto* notice =
        GTK_REVEALER(find_named(GTK_WIDGET(main.window), platform::FullscreenNoticeName));
    ASSERT_TRUE(notice);
    ASSERT_TRUE(display_test::focus_for_keys(main.window));

    ASSERT_TRUE(press_keys({"F11"}));
    EXPECT_TRUE(wait_until([&] {
      return gtk_window_is_fullscreen(main.window) && gtk_revealer_get_reveal_child(notice);
    }));
    ASSERT_TRUE(press_keys({"Escape"}));
    EXPECT_TRUE(wait_until([&] {
      return !gtk_window_is_fullscreen(main.window) && !gtk_revealer_get_reveal_child(notice);
    }));
  });
}

TEST(MainWindow, TheMenuBarWorksWithThePointer) {
  run_shell([](platform::App& app) {
    const MainWindow main = main_window(app);
    ASSERT_TRUE(display_test::wait_for_opening_page(main.view));
    GtkWidget* bar = menu_bar_of(main.window);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(display_test::focus_for_keys(main.window));

    GtkWidget* go = find_label(bar, "Go");
    ASSERT_TRUE(go);
    ASSERT_TRUE(display_test::click_middle(go));
    ASSERT_TRUE(wait_until([&] { return menu_open(bar); }));
    ASSERT_TRUE(press_keys({"Escape"}));
    EXPECT_TRUE(wait_until([&] { return !menu_open(bar); }));
  });
}

TEST(MainWindow, OnlyTheShellsOwnItemsReachItsHandlerAndNothingHappensOnceTheWindowIsGone) {
  run_shell([](platform::App& app) {
    std::vector<std::string> seen;
    app.on_menu_event(
        [&](platform::App&, const platform::MenuEvent& event) { seen.push_back(event.id); });
    GActionGroup* actions = G_ACTION_GROUP(app.gtk_application());
    for (const char* standard : {"undo", "redo", "cut", "copy", "paste", "select-all", "maximize"})
      g_action_group_activate_action(actions, standard, nullptr);
    g_action_group_activate_action(actions, "item.back-to-chart", nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"back-to-chart"}));

    // The shell's handler again, now with the window closed.
    app.on_menu_event(app::on_menu_event);
    gtk_window_destroy(main_window(app).window);
    EXPECT_TRUE(wait_until([&] { return !app.window("main"); }));
    g_action_group_activate_action(actions, "item.back-to-chart", nullptr);
    display_test::run_pending();
    EXPECT_EQ(gtk_application_get_windows(app.gtk_application()), nullptr);
    EXPECT_FALSE(app.window("main"));
  });
}

}  // namespace

namespace {
// On X11 the window carries its icon's pixels; on Wayland the compositor
// finds the icon through the desktop entry that the app id names.
TEST(MainWindow, CarriesTheContextsIconPixelsOrTheAppIdThatNamesIt) {
  run_shell([](platform::App& app) {
    const auto& icon = app.context().window_icon;
    ASSERT_TRUE(icon);
    GtkWindow* window = app.window("main")->gtk_window();
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_realized(GTK_WIDGET(window)); }));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (GDK_IS_WAYLAND_SURFACE(surface)) {
      const std::string id = display_test::desktop_id(window);
      ASSERT_FALSE(id.empty());
      EXPECT_EQ(display_test::desktop({"app-id", id}), app.context().settings.identifier);
      return;
    }
    // GTK 4.18 deprecates its X11 back end as a whole: no successor reaches
    // the X window behind a surface.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    G_GNUC_END_IGNORE_DEPRECATIONS
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data),
        Success);
    ASSERT_TRUE(data);
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    ASSERT_EQ(count, 2 + (std::size_t{icon->width} * icon->height));
    EXPECT_EQ(longs[0], icon->width);
    EXPECT_EQ(longs[1], icon->height);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < std::size_t{icon->width} * icon->height; ++i) {
      const auto* p = &icon->rgba[i * 4];
      const unsigned long argb =
          (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      // Xlib hands 32-bit items back in longs, sign-extended.
      mismatches += (longs[2 + i] & 0xffffffffu) != argb;
    }
    EXPECT_EQ(mismatches, 0u);
    XFree(data);
  });
}

}  // namespace

namespace {
TEST(MainWindow, AboutShowsTheNameAndVersion) {
  run_shell([](platform::App& app) {
    g_action_group_activate_action(G_ACTION_GROUP(app.gtk_application()), "about", nullptr);
    GtkAboutDialog* about = nullptr;
    ASSERT_TRUE(wait_until([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; !about && i < g_list_model_get_n_items(toplevels); ++i) {
        GObject* window = G_OBJECT(g_list_model_get_item(toplevels, i));
        if (GTK_IS_ABOUT_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window)))
          about = GTK_ABOUT_DIALOG(window);
        g_object_unref(window);
      }
      return about != nullptr;
    }));
    EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Plotvane");
    EXPECT_STREQ(gtk_about_dialog_get_version(about), "0.2.4");
    gtk_window_destroy(GTK_WINDOW(about));
  });
}

}  // namespace

namespace {
void activate(platform::App& app, const char* action) {
  g_action_group_activate_action(G_ACTION_GROUP(app.gtk_application()), action, nullptr);
}

TEST(MainWindow, TypingAndTheEditKeysStayThePagesAndTheEditItemsActOnIt) {
  run_shell([](platform::App& app) {
    MainWindow main = main_window(app);
    ASSERT_TRUE(display_test::wait_for_opening_page(main.view));
    ASSERT_TRUE(display_test::load_html(main.view,
                                        "<!doctype html><textarea id=t autofocus></textarea>",
                                        std::string(config::ServiceOrigin) + "/notes"));
    ASSERT_TRUE(display_test::focus_for_keys(main.window));
    display_test::run_js(main.view, "document.getElementById('t').focus(); return 'focused'");
    auto value = [&] {
      return display_test::run_js(main.view, "return document.getElementById('t').value");
    };

    ASSERT_TRUE(display_test::type_text("plot"));
    EXPECT_TRUE(wait_until([&] { return value() == "plot"; })) << value();
    // The copy reaches the clipboard from the web process, a moment later.
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(main.view));
    bool copied = false;
    g_signal_connect(clipboard, "changed", G_CALLBACK(+[](GdkClipboard*, gpointer flag) {
                       *static_cast<bool*>(flag) = true;
                     }),
                     &copied);
    ASSERT_TRUE(press_keys({"ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(wait_until([&] { return copied; }));
    g_signal_handlers_disconnect_by_data(clipboard, &copied);
    // The web process takes messages in order: once a call has come back,
    // the key presses before it (the releases included) have reached the page.
    auto keys_handled = [&] {
      return display_test::run_js(main.view, "return 'handled'") == "handled";
    };
    ASSERT_TRUE(keys_handled());
    // The menu's items act on the page as well.
    activate(app, "select-all");
    activate(app, "cut");
    EXPECT_TRUE(wait_until([&] { return value().empty(); })) << value();
    activate(app, "undo");
    EXPECT_TRUE(wait_until([&] { return value() == "plot"; })) << value();
    ASSERT_TRUE(press_keys({"End"}));
    ASSERT_TRUE(keys_handled());
    activate(app, "paste");
    EXPECT_TRUE(wait_until([&] { return value() == "plotplot"; })) << value();
    ASSERT_TRUE(press_keys({"ctrl+v"}));
    EXPECT_TRUE(wait_until([&] { return value() == "plotplotplot"; })) << value();
  });
}

bool minimised(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

// What the window manager does is its choice: a compositor without
// maximised windows (sway) is asked all the same, and Wayland never tells a
// client that it is minimised.
TEST(MainWindow, WindowItemsMaximiseGoFullScreenMinimiseAndClose) {
  run_shell([](platform::App& app) {
    MainWindow main = main_window(app);
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(main.window); }));
    const bool maximises = display_test::desktop({"can", "maximise"}) == "yes";
    const bool tells_minimised = display_test::desktop({"can", "tell-minimised"}) == "yes";
    if (maximises) {
      activate(app, "maximize");
      EXPECT_TRUE(wait_until([&] { return gtk_window_is_maximized(main.window); }));
      activate(app, "maximize");
      EXPECT_TRUE(wait_until([&] { return !gtk_window_is_maximized(main.window); }));
    }
    activate(app, "fullscreen");
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_fullscreen(main.window); }));
    activate(app, "fullscreen");
    EXPECT_TRUE(wait_until([&] { return !gtk_window_is_fullscreen(main.window); }));
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(main.window); }));
    activate(app, "minimize");
    if (tells_minimised) {
      EXPECT_TRUE(wait_until([&] { return minimised(main.window); }));
      gtk_window_present(main.window);
      ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(main.window); }));
    }
    activate(app, "close-window");
    EXPECT_TRUE(wait_until([&] { return !app.window("main"); }));
  });
}

}  // namespace
