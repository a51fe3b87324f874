#include "platform/app/renderer.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

constexpr const char* LogDomain = "plotvane";

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool set(const std::optional<std::string>& value) { return value && !value->empty(); }

// Mesa's reading of a boolean variable.
bool mesa_true(const std::optional<std::string>& value) {
  if (!value) return false;
  const std::string v = lower(*value);
  return v == "1" || v == "true" || v == "y" || v == "yes";
}

// GL renderer strings of Mesa's software rasterisers, and kernel drivers
// whose render nodes have no GPU behind them (Mesa draws with llvmpipe there).
bool software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 7> Software = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "vgem", "vkms"};
  std::string name = lower(renderer);
  return std::ranges::any_of(Software, [&](std::string_view software) {
    return name.find(software) != std::string::npos;
  });
}

std::optional<std::string> variable(const char* name) {
  const char* value = g_getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

RendererChoice choose_renderer(const GraphicsDevice& device, const RenderEnvironment& env) {
  RendererChoice choice;
  if (mesa_true(env.libgl_always_software))
    choice.reason = "LIBGL_ALWAYS_SOFTWARE";
  else if (env.gallium_driver && software_renderer(*env.gallium_driver))
    choice.reason = "GALLIUM_DRIVER=" + *env.gallium_driver;
  else if (!device.render_node)
    choice.reason = "no render node";
  else if (software_renderer(device.renderer))
    choice.reason = "renderer " + device.renderer;
  if (choice.reason.empty()) {
    choice.reason = device.renderer.empty() ? "a render node" : "renderer " + device.renderer;
    return choice;
  }
  choice.software_gl = true;
  choice.gtk_cairo = !set(env.gsk_renderer);
  choice.webkit_no_compositing = !set(env.webkit_disable_compositing) &&
                                 !set(env.webkit_force_compositing) && !set(env.webkit_skia_cpu);
  return choice;
}

GraphicsDevice probe_graphics_device() {
  namespace fs = std::filesystem;
  GraphicsDevice device;
  std::error_code error;
  std::string first;
  for (fs::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") && (first.empty() || name < first)) first = name;
  }
  if (first.empty()) return device;
  device.render_node = true;
  const fs::path driver =
      fs::read_symlink(fs::path("/sys/class/drm") / first / "device/driver", error);
  if (!error) device.renderer = driver.filename().string();
  return device;
}

RenderEnvironment read_render_environment() {
  return RenderEnvironment{variable("GSK_RENDERER"),
                           variable("WEBKIT_DISABLE_COMPOSITING_MODE"),
                           variable("WEBKIT_FORCE_COMPOSITING_MODE"),
                           variable("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
                           variable("LIBGL_ALWAYS_SOFTWARE"),
                           variable("GALLIUM_DRIVER")};
}

RendererChoice decide_renderer() {
  auto begun = std::chrono::steady_clock::now();
  RendererChoice choice = choose_renderer(probe_graphics_device(), read_render_environment());
  choice.probe_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - begun)
                                          .count());
  return choice;
}

void apply_before_gtk(const RendererChoice& choice) {
  if (choice.gtk_cairo) g_setenv("GSK_RENDERER", "cairo", TRUE);
  const char* gtk = choice.gtk_cairo ? "cairo (ours)" : "as GTK chooses";
  const char* webkit = choice.webkit_no_compositing ? "no compositing (ours)" : "as WebKit chooses";
  g_log(LogDomain, G_LOG_LEVEL_DEBUG, "renderer: %s GL (%s): GTK %s, WebKit %s; decided in %ld us",
        choice.software_gl ? "software" : "hardware", choice.reason.c_str(), gtk, webkit,
        choice.probe_us);
}

void keep_from_launched(const RendererChoice& choice, GAppLaunchContext* context) {
  if (choice.gtk_cairo && context) g_app_launch_context_unsetenv(context, "GSK_RENDERER");
}

}  // namespace platform
