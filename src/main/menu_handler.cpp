/*
 * Takes the main window to the chart when the back-to-chart item is chosen; other ids and a
 * missing window are ignored.
 */
#include "main/menu_handler.h"

#include <string>

#include "main/chart_url.h"
#include "main/platform_app_handle.h"
#include "platform/window/window.h"

namespace app {

void on_menu_event(platform::App& app, const platform::MenuEvent& event) {
  if (event.id != BackToChartId) return;
  auto window = app.window(MainLabel);
  if (!window) return;
  (void)window->leave_for(std::string(chart_url().href()));
}

}  // namespace app
