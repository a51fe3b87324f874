// Which rendering path the window takes, decided once before GTK creates
// its first surface. On a GPU the engine's defaults (GTK's GL renderer,
// WebKit's accelerated compositing) are best; where GL is software
// (llvmpipe and its kin) GTK's cairo renderer and WebKit without
// compositing start sooner, hold less memory and draw pages as fast or
// faster (bench/drawing, bench/startup).
#pragma once

#include <optional>
#include <string>
#include <vector>

using GAppLaunchContext = struct _GAppLaunchContext;

namespace platform {

// What the machine offers: a DRM render node or none, and what is known of
// the GL behind it (the render node's kernel driver, or a GL_RENDERER
// string; empty when unknown).
struct GraphicsDevice {
  bool render_node = false;
  std::string renderer;
};

// The platform's own variables that bear on rendering, as the user set
// them (nullopt: unset).
struct RenderEnvironment {
  std::optional<std::string> gsk_renderer;
  std::optional<std::string> webkit_disable_compositing;
  std::optional<std::string> webkit_force_compositing;
  std::optional<std::string> webkit_skia_cpu;
  std::optional<std::string> libgl_always_software;
  std::optional<std::string> gallium_driver;
  std::optional<std::string> gdk_debug;
  std::optional<std::string> gdk_disable;
  std::optional<std::string> webkit_disable_dmabuf;
  unsigned gtk_minor = 0;  // GTK 4's minor version: its switches changed in 4.16
};

// A variable the shell sets for its own process, and what programs it
// launches get instead: the user's value, or none.
struct OwnVariable {
  std::string name;
  std::string value;
  std::optional<std::string> users;
};

struct RendererChoice {
  bool software_gl = false;
  bool gtk_cairo = false;              // GSK_RENDERER=cairo for our own process
  bool webkit_no_compositing = false;  // hardware acceleration policy "never"
  // WebKit's DMA-BUF renderer, which serves only compositing, is off: the UI
  // process then asks EGL nothing about buffer formats.
  bool webkit_no_dmabuf = false;
  // GDK opens no GL: nothing of the UI process draws with it, and on X11
  // GDK would otherwise load the GL driver as it opens the display.
  bool gdk_no_gl = false;
  std::vector<OwnVariable> variables;  // what the choice sets, in order
  std::string reason;
  long probe_us = 0;  // what looking at the machine cost, for the debug log
};

// Pure: the path for this device and environment. A renderer the user
// chose through GTK's or WebKit's variables is kept as it stands.
RendererChoice choose_renderer(const GraphicsDevice& device, const RenderEnvironment& env);

// Cheap: a look in /dev/dri and, with a render node, at its driver's name
// in sysfs. Opens no GL.
GraphicsDevice probe_graphics_device();
RenderEnvironment read_render_environment();
// All three: what the shell does at start-up.
RendererChoice decide_renderer();

// Main thread, before GTK starts: sets the choice's variables for this
// process and says what was chosen in the debug log (G_MESSAGES_DEBUG=plotvane).
void apply_before_gtk(const RendererChoice& choice);

// Keeps the variables the shell set for itself from programs it launches.
void keep_from_launched(const RendererChoice& choice, GAppLaunchContext* context);

}  // namespace platform
