/*
 * Brings the main window forward, and does nothing when there is no such window.
 */
#include "main/second_launch.h"

#include "main/platform_app_handle.h"
#include "platform/window/window.h"

namespace app {

void on_second_launch(const platform::App& app, const std::vector<std::string>& /*args*/,
                      const std::string& /*cwd*/) {
  if (auto window = app.window(MainLabel)) (void)window->set_focus();
}

}  // namespace app
