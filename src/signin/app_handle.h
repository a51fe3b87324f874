// What the sign-in and navigation code needs of the running application.
// The app layer (src/main) implements it over the platform; tests use a fake
// that records what would be opened, loaded and focused.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/guarded.h"
#include "url/url.h"

namespace signin {

struct Shell;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The one Shell, from the application's state registry.
  virtual base::Guarded<Shell>& shell() = 0;

  // Hands the address to the default-browser opener; failures are ignored.
  virtual void open_in_browser(std::string_view address) = 0;

  // Asks the web view labelled "main" to load the address. Callable from any
  // thread; from another thread than the UI thread the load is queued to
  // the UI thread. False when there is no such web view or the request failed.
  virtual bool load_in_main(const url::Url& address) = 0;

  // Asks the window labelled "main" to take the focus (only brings it to the
  // front when it is visible and not minimised). False when there is none.
  virtual bool focus_main() = 0;

  // Runs `work` on a new thread that nobody waits for. Throws
  // std::system_error when no thread can be started.
  virtual void run_on_new_thread(std::function<void()> work) = 0;
};

// Handlers hold their own clone of the handle.
using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace signin
