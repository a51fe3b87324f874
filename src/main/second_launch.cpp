#include "main/second_launch.h"

#include "main/platform_app_handle.h"
#include "platform/window.h"

namespace app {

void on_second_launch(platform::App app, std::vector<std::string>, std::string) {
  if (auto window = app.window(MainLabel)) (void)window->set_focus();
}

}  // namespace app
