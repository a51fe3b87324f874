// The running application's internals, shared by every App handle.
// Platform-private.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app/app.h"
#include "platform/app/color_scheme.h"
#include "platform/app/renderer.h"
#include "platform/glib/glib_ptr.h"
#include "platform/window/menu.h"
#if PLOTVANE_TEST_HOOKS
#include "platform/web/test_network.h"
#endif

using WebKitWebView = struct _WebKitWebView;

namespace platform::detail {

struct WindowEntry {
  GtkWindow* window = nullptr;  // owned by GTK's window list
  WebKitWebView* view = nullptr;
};

struct AppCore : std::enable_shared_from_this<AppCore> {
  StateRegistry state;
  std::vector<FacilityKind> facility_order;
  std::optional<SingleInstance> single_instance;
  std::unique_ptr<DeepLinkFacility> deep_link;
  std::unique_ptr<LinkOpenerFacility> link_opener;
  SetupStep setup = [](App&) { return success(); };
  GeneratedContext context;
  std::string first_host;
  std::string failure_heading;
#if PLOTVANE_TEST_HOOKS
  std::optional<TestNetwork> test_network;
#endif
  RendererChoice renderer;

  // Main thread only, from here on.
  RefPtr<GtkApplication> gtk_app;
  bool setup_ran = false;
  std::optional<Error> setup_error;
  std::optional<std::string> sandbox_failure;  // why the engine's sandbox cannot start
  std::function<void(App&, const MenuEvent&)> menu_handler;
  std::optional<Menu> menu;
  std::string activation_token;  // of the latest launch, used once
  std::map<std::string, WindowEntry, std::less<>> windows;
  std::unique_ptr<ColorSchemeFollower> color_scheme;

  // Which labels are open, for lookups from other threads, each with the
  // number of its latest load request (see WebViewWindow::navigate).
  mutable std::mutex labels_mutex;
  std::map<std::string, std::uint64_t, std::less<>> labels;  // guarded by labels_mutex

  App handle() { return App(shared_from_this()); }
  const WindowEntry* find_window(std::string_view label) const;
  void add_window(const std::string& label, WindowEntry entry);
  void remove_window(std::string_view label);
};

}  // namespace platform::detail
