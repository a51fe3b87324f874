#include "main/failure_hooks.h"

#include <optional>
#include <string>

#include "main/platform_app_handle.h"
#include "platform/glib/timer.h"
#include "platform/window/window.h"

namespace app {
namespace {

// At once, from the engine's signal, as its own error page would be: a
// load asked for after the failure then wins over this one, not the other
// way round (see WebViewWindow::navigate).
void load_now(const platform::App& app, const std::optional<std::string>& address) {
  if (!address) return;
  if (auto window = app.window(MainLabel)) (void)window->navigate(*address);
}

// The loads the recovery asks for later: the error page's retry by itself,
// and a reload after the web process ended. Held by the hooks, so they end
// with the window.
struct Later {
  platform::App app;
  std::shared_ptr<Recovery> recovery;
  platform::Timer retry;
  platform::Timer reload;
  // The wait before a retry ended while the window was out of view.
  bool retry_when_shown = false;

  Later(platform::App a, std::shared_ptr<Recovery> r) : app(std::move(a)), recovery(std::move(r)) {}

  void committed(const std::shared_ptr<Later>& self, const std::string& uri) {
    retry_when_shown = false;
    auto wait = recovery->committed(uri);
    if (!wait) {
      retry.stop();
      return;
    }
    retry.start(*wait, [weak = std::weak_ptr<Later>(self)] {
      if (auto later = weak.lock()) later->try_again();
    });
  }

  void try_again() {
    auto window = app.window(MainLabel);
    if (!window) return;
    if (!platform::window_in_view(window->gtk_window())) {
      retry_when_shown = true;
      return;
    }
    retry_when_shown = false;
    load_now(app, recovery->retry_due(window->shown()));
  }

  void reload_after(const std::shared_ptr<Later>& self, Reload load) {
    reload.stop();
    if (load.after.count() <= 0) {
      load_now(app, load.address);
      return;
    }
    // Only if nothing else has been asked for meanwhile: a load asked for
    // counts from the moment it starts, before anything of it shows.
    auto window = app.window(MainLabel);
    const std::string asked = window ? window->requested_uri() : std::string();
    reload.start(load.after,
                 [weak = std::weak_ptr<Later>(self), asked, address = std::move(load.address)] {
                   auto later = weak.lock();
                   auto window = later ? later->app.window(MainLabel) : std::nullopt;
                   if (!window) return;
                   // The ended page's view has no address; any address means a load since.
                   const std::string now = window->requested_uri();
                   if (now.empty() || now == asked) load_now(later->app, address);
                 });
  }
};

}  // namespace

platform::FailureHooks failure_hooks(const platform::App& app,
                                     const std::shared_ptr<Recovery>& recovery) {
  auto later = std::make_shared<Later>(app, recovery);
  platform::FailureHooks hooks;
  hooks.load_failed = [later](const std::string& uri, platform::LoadFailure why) {
    auto page = later->recovery->load_failed(uri, why);
    if (!page) return false;
    later->reload.stop();
    load_now(later->app, page);
    return true;
  };
  hooks.web_process_ended = [later](const std::string& shown, platform::WebProcessEnd why) {
    auto load = later->recovery->web_process_ended(shown, why, Recovery::Clock::now());
    if (load) later->reload_after(later, std::move(*load));
  };
  hooks.network_back = [later] {
    auto window = later->app.window(MainLabel);
    if (window) load_now(later->app, later->recovery->network_back(window->shown()));
  };
  hooks.committed = [later](const std::string& uri) { later->committed(later, uri); };
  hooks.shown_again = [later] {
    if (later->retry_when_shown) later->try_again();
  };
  return hooks;
}

}  // namespace app
