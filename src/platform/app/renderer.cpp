/*
 * Looks for a sign that GL is drawn in software and turns it into a set of environment variables
 * for this process. Device facts and the user's variables are read first, then a function without
 * side effects weighs them, so its cases can be tried with made-up input. Its result carries each
 * variable with the value the user had. That list is written to the process before GTK starts, and
 * is used again to give launched programs the user's values back.
 */
#include "platform/app/renderer.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>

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
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the
  // unsigned char.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An empty value counts as unset here, while "0" counts as set.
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
  // Substring match on a lowered copy: "llvmpipe (LLVM 17, 256 bits)" matches "llvmpipe". An empty
  // name matches nothing, so an unknown driver is not taken for software.
  std::string name = lower(renderer);
  return std::ranges::any_of(Software, [&](std::string_view software) {
    return name.find(software) != std::string::npos;
  });
}

// Copied at once, since a later g_setenv may invalidate the pointer g_getenv returned. Unset and
// empty stay distinct.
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
  // An empty reason means that no sign of software was found. The early return leaves the variable
  // list empty, so on a GPU nothing is overridden.
  if (choice.reason.empty()) {
    choice.reason = device.renderer.empty() ? "a render node" : "renderer " + device.renderer;
    return choice;
  }
  choice.software_gl = true;
  choice.gtk_cairo = !set(env.gsk_renderer);
  // Any non-empty value of the three, even "0", leaves compositing to WebKit. This flag adds no
  // variable of its own.
  choice.webkit_no_compositing = !set(env.webkit_disable_compositing) &&
                                 !set(env.webkit_force_compositing) && !set(env.webkit_skia_cpu);
  if (choice.gtk_cairo) choice.variables.push_back({"GSK_RENDERER", "cairo", std::nullopt});
  // Without compositing WebKit hands its pages over in shared memory of its
  // own, never through the DMA-BUF renderer; the user's setting stands.
  choice.webkit_no_dmabuf = choice.webkit_no_compositing && !env.webkit_disable_dmabuf;
  if (choice.webkit_no_dmabuf)
    choice.variables.push_back({"WEBKIT_DISABLE_DMABUF_RENDERER", "1", std::nullopt});
  // A user's "1" turns the renderer off; "0" or an empty value leaves it on, and GDK then keeps
  // its GL.
  const bool dmabuf_off =
      choice.webkit_no_dmabuf ||
      (set(env.webkit_disable_dmabuf) && env.webkit_disable_dmabuf.value_or("") != "0");
  // WebKit's DMA-BUF renderer draws through GDK's GL: while it may run, GDK keeps GL.
  choice.gdk_no_gl = choice.gtk_cairo && choice.webkit_no_compositing && dmabuf_off;
  if (choice.gdk_no_gl) {
    // GTK 4.16 made switching features off a setting of its own; before,
    // GL could only be switched off among GDK's debug options.
    const bool feature_switch = env.gtk_minor >= 16;
    const char* name = feature_switch ? "GDK_DISABLE" : "GDK_DEBUG";
    const char* key = feature_switch ? "gl" : "gl-disable";
    const std::optional<std::string>& users = feature_switch ? env.gdk_disable : env.gdk_debug;
    // Appends to the user's options rather than replacing them: with GTK 4.14 and GDK_DEBUG=events
    // this gives "events,gl-disable" and keeps "events" for launched programs.
    choice.variables.push_back({name, set(users) ? users.value_or("") + "," + key : key, users});
  }
  return choice;
}

GraphicsDevice probe_graphics_device() {
  namespace fs = std::filesystem;
  GraphicsDevice device;
  std::error_code error;
  std::string first;
  // With the error_code overloads a missing /dev/dri ends the loop instead of throwing, and no
  // node is reported.
  for (fs::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Directory order is unspecified, so the smallest name is taken: renderD128 before renderD129.
    if (name.starts_with("renderD") && (first.empty() || name < first)) first = name;
  }
  if (first.empty()) return device;
  device.render_node = true;
  const fs::path driver =
      fs::read_symlink(fs::path("/sys/class/drm") / first / "device/driver", error);
  // The link's last component is the driver, as in ".../drivers/i915". If it can't be read the
  // name stays empty, and the node alone speaks for hardware.
  if (!error) device.renderer = driver.filename().string();
  return device;
}

RenderEnvironment read_render_environment() {
  // Filled by position: the order must match the struct's fields, and two swapped strings would
  // still compile.
  return RenderEnvironment{variable("GSK_RENDERER"),
                           variable("WEBKIT_DISABLE_COMPOSITING_MODE"),
                           variable("WEBKIT_FORCE_COMPOSITING_MODE"),
                           variable("WEBKIT_SKIA_ENABLE_CPU_RENDERING"),
                           variable("LIBGL_ALWAYS_SOFTWARE"),
                           variable("GALLIUM_DRIVER"),
                           variable("GDK_DEBUG"),
                           variable("GDK_DISABLE"),
                           variable("WEBKIT_DISABLE_DMABUF_RENDERER"),
                           gtk_get_minor_version()};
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
  // Overwrites, because a merged value already contains the user's own.
  for (const auto& variable : choice.variables)
    g_setenv(variable.name.c_str(), variable.value.c_str(), TRUE);
  // gdk_no_gl is only true together with gtk_cairo, so testing gtk_cairo first loses no case; the
  // same holds for the two WebKit flags below.
  const char* gtk = !choice.gtk_cairo  ? "as GTK chooses"
                    : choice.gdk_no_gl ? "cairo without GL (ours)"
                                       : "cairo (ours)";
  const char* webkit = !choice.webkit_no_compositing ? "as WebKit chooses"
                       : choice.webkit_no_dmabuf     ? "no compositing, no DMA-BUF renderer (ours)"
                                                     : "no compositing (ours)";
  g_log(LogDomain, G_LOG_LEVEL_DEBUG, "renderer: %s GL (%s): GTK %s, WebKit %s; decided in %ld us",
        choice.software_gl ? "software" : "hardware", choice.reason.c_str(), gtk, webkit,
        choice.probe_us);
}

void keep_from_launched(const RendererChoice& choice, GAppLaunchContext* context) {
  if (!context) return;
  // Changes only the context's environment, not this process's, so it is needed for each context
  // used to launch.
  for (const auto& variable : choice.variables) {
    if (variable.users)
      g_app_launch_context_setenv(context, variable.name.c_str(), variable.users->c_str());
    else
      g_app_launch_context_unsetenv(context, variable.name.c_str());
  }
}

}  // namespace platform
