// The application: a builder that collects facilities, state and the setup
// step, and the cloneable handle through which handlers reach the running
// application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/facilities.h"
#include "platform/app/state_registry.h"
#include "platform/glib/result.h"
#include "platform/types/context.h"
#if PLOTVANE_TEST_HOOKS
#include "platform/web/test_network.h"
#endif

using GtkApplication = struct _GtkApplication;

namespace platform {

namespace detail {
struct AppCore;
}

class Menu;
class WebViewWindow;

struct MenuEvent {
  std::string id;
};

// Shared ownership of the running application; copies are cheap and may
// be handed to other threads. Calls marked "main thread" assert it.
class App {
 public:
  explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

  // The one value of type T registered with AppBuilder::manage.
  // A type that was never registered is a programming error (abort).
  template <class T>
  T& state() const {
    return state_registry().get<T>();
  }

  // Any thread. Nothing when no open window has the label.
  std::optional<WebViewWindow> window(std::string_view label) const;

  // Main thread. Installs the menu bar; gives back the menu it replaces.
  Result<std::optional<Menu>> set_menu(Menu menu);
  // Main thread. Receives the ids of the application's own menu items only.
  void on_menu_event(std::function<void(App&, const MenuEvent&)> handler);

  // The registered facilities; one that was not registered is a
  // programming error (abort).
  DeepLinkFacility& deep_link() const;
  LinkOpenerFacility& link_opener() const;

  const GeneratedContext& context() const;

  // Any thread: runs `work` on the main loop, always later.
  void post_to_main(std::function<void()> work) const;

  // Main thread: ends the event loop.
  void quit() const;

  // Main thread; for the platform's own parts.
  GtkApplication* gtk_application() const;
  const std::shared_ptr<detail::AppCore>& core() const { return core_; }

 private:
  StateRegistry& state_registry() const;
  std::shared_ptr<detail::AppCore> core_;
};

using SetupStep = std::function<Status(App&)>;

class AppBuilder {
 public:
  AppBuilder();
  AppBuilder(AppBuilder&&) noexcept;
  AppBuilder& operator=(AppBuilder&&) noexcept;
  ~AppBuilder();

  AppBuilder& add_facility(FacilitySpec facility);

  // Registers one value of type T as application-wide state, built in place.
  template <class T, class... Args>
  AppBuilder& manage(Args&&... args) {
    state_registry().emplace<T>(std::forward<Args>(args)...);
    return *this;
  }

  // Replaces the setup step (by default: one that does nothing). It runs
  // once, on the main thread, when the event loop is ready.
  AppBuilder& setup(SetupStep step);

  // The host the first window loads from. As GTK starts, the engine's
  // network process is started and looks the name up, while GTK and the
  // window are still being set up.
  AppBuilder& first_host(std::string host);

  // The words a start-up failure's message begins with, as the catalogue
  // has them in English: translated, the heading of the window that shows
  // a failure found once GTK runs (the web engine's sandbox that cannot
  // start). Until GTK has set the locale, nothing can be translated.
  AppBuilder& failure_heading(std::string words);

#if PLOTVANE_TEST_HOOKS
  // Test builds: the network of the stand-in service instead of the real one.
  AppBuilder& test_network(TestNetwork network);
#endif

  // Enters the event loop until the application ends. `argc` and `argv` are
  // the process's, as main() received them: a second launch hands them over
  // to the running instance and returns success at once.
  Status run(GeneratedContext context, int argc, char** argv) &&;

  // What has been registered, in order; for start-up checks.
  std::vector<FacilityKind> facility_order() const;
  template <class T>
  bool manages() const {
    return state_registry().contains<T>();
  }

 private:
  StateRegistry& state_registry() const;
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace platform
