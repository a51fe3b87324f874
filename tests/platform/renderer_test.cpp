/*
 * Feeds choose_renderer a graphics device and a set of environment variables and checks what it
 * decides. The first test covers the decision itself: whether GL is drawn in software, and which
 * of GTK's and WebKit's settings the shell then changes. The second covers the variables that
 * carry the decision out, with the user's value kept beside each. Both build their input through
 * environment(), so no case reads the real environment of the process.
 */
#include "platform/app/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using platform::choose_renderer;
using platform::GraphicsDevice;
using platform::RenderEnvironment;

// The variables a case sets, by name.
using Variables = std::vector<std::pair<std::string, std::string>>;

// Fields that no pair names keep their defaults. A name matched by none of these lines is dropped
// silently, so a case that uses a new variable needs a line here too.
RenderEnvironment environment(const Variables& variables) {
  RenderEnvironment env;
  for (const auto& [name, value] : variables) {
    if (name == "GSK_RENDERER") env.gsk_renderer = value;
    if (name == "WEBKIT_DISABLE_COMPOSITING_MODE") env.webkit_disable_compositing = value;
    if (name == "WEBKIT_FORCE_COMPOSITING_MODE") env.webkit_force_compositing = value;
    if (name == "WEBKIT_SKIA_ENABLE_CPU_RENDERING") env.webkit_skia_cpu = value;
    if (name == "LIBGL_ALWAYS_SOFTWARE") env.libgl_always_software = value;
    if (name == "GALLIUM_DRIVER") env.gallium_driver = value;
    if (name == "GDK_DEBUG") env.gdk_debug = value;
    if (name == "GDK_DISABLE") env.gdk_disable = value;
    if (name == "WEBKIT_DISABLE_DMABUF_RENDERER") env.webkit_disable_dmabuf = value;
  }
  return env;
}

// The flags tell what the shell decides, not what ends up in use: with GSK_RENDERER=cairo on a GPU
// gtk_cairo is false, because the user made that choice and the shell adds nothing. software
// describes the GL alone, so it stays true in "both chosen", where the other two are false.
struct Case {
  const char* name;
  GraphicsDevice device;
  Variables env;
  bool software;
  bool gtk_cairo;
  bool webkit_no_compositing;
};

// The first field tells whether there is a render node, the second names its driver.
const GraphicsDevice NoNode{false, ""};
const GraphicsDevice Intel{true, "i915"};

TEST(RendererChoice, SoftwareGlTakesTheCpuPathAndAGpuKeepsTheEngineDefaults) {
  // The driver may be a bare name or a whole GL_RENDERER text, so a software renderer has to be
  // recognised inside longer text such as "Mesa SWRast". A node alone doesn't prove a GPU, as vgem
  // and vkms show, yet an unknown driver counts as one and keeps the engine defaults.
  // LIBGL_ALWAYS_SOFTWARE or GALLIUM_DRIVER can force the software path on a real GPU.
  // GSK_RENDERER withdraws only the GTK setting, and any of the three WebKit variables only the
  // WebKit one.
  const std::vector<Case> cases = {
      {"no render node at all", NoNode, {}, true, true, true},
      {"a GPU's driver", Intel, {}, false, false, false},
      {"amdgpu", {true, "amdgpu"}, {}, false, false, false},
      {"a render node whose driver is unknown", {true, ""}, {}, false, false, false},
      {"a GPU's GL_RENDERER",
       {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
       {},
       false,
       false,
       false},
      {"llvmpipe", {true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, {}, true, true, true},
      {"softpipe", {true, "softpipe"}, {}, true, true, true},
      {"swrast", {true, "Mesa SWRast"}, {}, true, true, true},
      {"a render node with no GPU behind it", {true, "vgem"}, {}, true, true, true},
      {"a virtual display's render node", {true, "vkms"}, {}, true, true, true},
      {"LIBGL_ALWAYS_SOFTWARE=1 on a GPU",
       Intel,
       {{"LIBGL_ALWAYS_SOFTWARE", "1"}},
       true,
       true,
       true},
      {"LIBGL_ALWAYS_SOFTWARE=true", Intel, {{"LIBGL_ALWAYS_SOFTWARE", "true"}}, true, true, true},
      {"LIBGL_ALWAYS_SOFTWARE=0 is off",
       Intel,
       {{"LIBGL_ALWAYS_SOFTWARE", "0"}},
       false,
       false,
       false},
      {"LIBGL_ALWAYS_SOFTWARE empty is off",
       Intel,
       {{"LIBGL_ALWAYS_SOFTWARE", ""}},
       false,
       false,
       false},
      {"GALLIUM_DRIVER=llvmpipe", Intel, {{"GALLIUM_DRIVER", "llvmpipe"}}, true, true, true},
      {"GALLIUM_DRIVER of a GPU", Intel, {{"GALLIUM_DRIVER", "iris"}}, false, false, false},
      // What the user chose through the platform's own variables stands.
      {"GSK_RENDERER chosen", NoNode, {{"GSK_RENDERER", "ngl"}}, true, false, true},
      {"GSK_RENDERER empty counts as unset", NoNode, {{"GSK_RENDERER", ""}}, true, true, true},
      {"WEBKIT_DISABLE_COMPOSITING_MODE chosen",
       NoNode,
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
       true,
       true,
       false},
      {"WEBKIT_FORCE_COMPOSITING_MODE chosen",
       NoNode,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       true,
       true,
       false},
      {"WebKit's CPU painting chosen",
       NoNode,
       {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}},
       true,
       true,
       false},
      {"both chosen",
       NoNode,
       {{"GSK_RENDERER", "gl"}, {"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       true,
       false,
       false},
      {"a GPU with the user's GSK_RENDERER",
       Intel,
       {{"GSK_RENDERER", "cairo"}},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    // Names the case in any failure below, since the checks themselves show only true or false.
    SCOPED_TRACE(c.name);
    const platform::RendererChoice choice = choose_renderer(c.device, environment(c.env));
    EXPECT_EQ(choice.software_gl, c.software);
    EXPECT_EQ(choice.gtk_cairo, c.gtk_cairo);
    EXPECT_EQ(choice.webkit_no_compositing, c.webkit_no_compositing);
    // A reason is expected in every case, also when the defaults are kept.
    EXPECT_FALSE(choice.reason.empty());
  }
}

// What the choice sets for the shell's own process, and what the programs
// it launches get back. GL stays open to GDK whenever WebKit's DMA-BUF
// renderer may draw through it.
TEST(RendererChoice, TheVariablesItSetsAndWhatLaunchedProgramsGetBack) {
  struct VariableCase {
    const char* name;
    GraphicsDevice device;
    Variables env;
    // Decides which variable turns GDK's GL off: GDK_DEBUG=gl-disable in the cases for 8,
    // GDK_DISABLE=gl in those for 18.
    unsigned gtk_minor;
    // name=value for the shell, then "->" and the user's value ("-" for unset).
    std::vector<std::string> variables;
  };
  // GDK's GL is turned off only when the shell picks cairo for GTK and WebKit's DMA-BUF renderer
  // is off, whether by the shell or by the user. With WEBKIT_DISABLE_DMABUF_RENDERER=0 the second
  // condition fails, and with GSK_RENDERER=gl the first, so neither list has a GDK entry. A
  // variable the user has already settled is not listed again.
  const std::vector<VariableCase> cases = {
      {"software GL, GTK 4.8",
       NoNode,
       {},
       8,
       {"GSK_RENDERER=cairo->-", "WEBKIT_DISABLE_DMABUF_RENDERER=1->-", "GDK_DEBUG=gl-disable->-"}},
      {"software GL, GTK 4.18",
       NoNode,
       {},
       18,
       {"GSK_RENDERER=cairo->-", "WEBKIT_DISABLE_DMABUF_RENDERER=1->-", "GDK_DISABLE=gl->-"}},
      {"the user's GDK options are kept, ours added",
       NoNode,
       {{"GDK_DEBUG", "events"}, {"GDK_DISABLE", "vulkan"}},
       8,
       {"GSK_RENDERER=cairo->-", "WEBKIT_DISABLE_DMABUF_RENDERER=1->-",
        "GDK_DEBUG=events,gl-disable->events"}},
      {"the user's GDK_DISABLE on 4.18",
       NoNode,
       {{"GDK_DISABLE", "vulkan"}},
       18,
       {"GSK_RENDERER=cairo->-", "WEBKIT_DISABLE_DMABUF_RENDERER=1->-",
        "GDK_DISABLE=vulkan,gl->vulkan"}},
      {"the user turned the DMA-BUF renderer off: GDK's GL goes too",
       NoNode,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
       8,
       {"GSK_RENDERER=cairo->-", "GDK_DEBUG=gl-disable->-"}},
      {"the user kept the DMA-BUF renderer on: so is GDK's GL",
       NoNode,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       8,
       {"GSK_RENDERER=cairo->-"}},
      {"WebKit composites as the user asked: GDK's GL stays for it",
       NoNode,
       {{"WEBKIT_FORCE_COMPOSITING_MODE", "1"}},
       8,
       {"GSK_RENDERER=cairo->-"}},
      {"GTK's renderer as the user asked",
       NoNode,
       {{"GSK_RENDERER", "gl"}},
       18,
       {"WEBKIT_DISABLE_DMABUF_RENDERER=1->-"}},
      {"a GPU: nothing", Intel, {}, 18, {}},
  };
  for (const VariableCase& c : cases) {
    SCOPED_TRACE(c.name);
    RenderEnvironment env = environment(c.env);
    // The GTK version is no environment variable, so environment() leaves it alone and it is
    // filled in here.
    env.gtk_minor = c.gtk_minor;
    const platform::RendererChoice choice = choose_renderer(c.device, env);
    std::vector<std::string> seen;
    seen.reserve(choice.variables.size());
    // Writes each variable as one string: a user's GDK_DEBUG of "events" gives
    // "GDK_DEBUG=events,gl-disable->events", so launched programs get "events" back, and "-"
    // stands for a variable the user had not set.
    for (const auto& variable : choice.variables)
      seen.push_back(variable.name + "=" + variable.value + "->" + variable.users.value_or("-"));
    // Compares whole lists, so an extra variable or a different order fails too.
    EXPECT_EQ(seen, c.variables);
    // gdk_no_gl has to agree with the list: true exactly when a GDK_ variable is among those set.
    // The user's own GDK options don't count unless the shell adds to them.
    bool gdk_switch = false;
    for (const auto& variable : choice.variables)
      gdk_switch = gdk_switch || variable.name.starts_with("GDK_");
    EXPECT_EQ(choice.gdk_no_gl, gdk_switch);
  }
}

}  // namespace
