/*
 * Passes the sign-in code's requests on to the application; the window is looked up at each call,
 * so a missing one yields false.
 */
#include "main/platform_app_handle.h"

#include <thread>

#include "platform/window/window.h"
#include "signin/shell.h"

namespace app {

base::Guarded<signin::Shell>& PlatformAppHandle::shell() {
  return app_.state<base::Guarded<signin::Shell>>();
}

void PlatformAppHandle::open_in_browser(std::string_view address) {
  app_.link_opener().open(address);
}

bool PlatformAppHandle::load_in_main(const url::Url& address) {
  auto window = app_.window(MainLabel);
  return window && window->navigate(std::string(address.href())).ok();
}

bool PlatformAppHandle::focus_main() {
  auto window = app_.window(MainLabel);
  return window && window->set_focus().ok();
}

// Detached: nothing joins or stops the work, so it must own whatever it uses.
void PlatformAppHandle::run_on_new_thread(std::function<void()> work) {
  std::thread(std::move(work)).detach();
}

}  // namespace app
