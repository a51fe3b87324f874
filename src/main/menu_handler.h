// The application's menu commands; the standard items act through the platform.
#pragma once

#include <string_view>

#include "platform/app/app.h"

namespace app {

inline constexpr std::string_view BackToChartId = "back-to-chart";

void on_menu_event(platform::App& app, const platform::MenuEvent& event);

}  // namespace app
