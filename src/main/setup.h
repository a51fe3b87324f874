// The setup step: the link listener, the menu, and the main window.
#pragma once

#include <string>
#include <string_view>

#include "platform/app/app.h"

namespace app {

inline constexpr int MainInnerWidth = 1280;
inline constexpr int MainInnerHeight = 820;
inline constexpr int MainMinWidth = 900;
inline constexpr int MainMinHeight = 600;

// The shell marker's template with the platform word filled in.
std::string shell_marker(std::string_view template_text);

// The back-to-chart button's script with its label put into its string
// literal, escaped for it.
std::string back_to_chart_button(std::string_view template_text, std::string_view label);

// Runs once, on the main thread, when the event loop is ready. It is the
// only place that creates a window.
platform::Status setup(platform::App& app);

}  // namespace app
