#include "signin/deep_links.h"

#include <optional>

#include "signin/shell.h"
#include "signin/sign_in.h"

namespace signin {

void handle_deep_links(AppHandle& app, const std::vector<url::Url>& addresses) {
  for (const url::Url& address : addresses) {
    try {
      std::optional<url::Url> finish;
      {
        auto shell = app.shell().lock();
        if (shell.poisoned()) continue;
        finish = handle_callback(*shell, address);
      }
      if (!finish) continue;
      // Without a main web view there is no main window either, so the
      // focus request that follows does nothing; its result, like the
      // load's, is ignored.
      app.load_in_main(*finish);
      app.focus_main();
    } catch (...) {
      // Skip the address; an exception under the lock has poisoned it.
    }
  }
}

}  // namespace signin
