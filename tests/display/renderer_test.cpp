// The rendering path the shell takes under this display, chosen before it
// starts a thread, and that pages still draw on it: a 2D canvas, WebGL 1
// and WebGL 2, on screen.
#include "platform/app/renderer.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "config/build_config.h"
#include "platform/glib/glib_ptr.h"
#include "platform/window/window.h"
#include "shell_fixture.h"
#include "web_view_shot.h"

namespace {

// The threads of this process, by id, each time one of the variables the
// renderer's choice sets was set (empty: never), seen through the setenv below.
std::set<std::string> threads_when_renderer_variables_set;

std::set<std::string> threads() {
  std::set<std::string> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return ids;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ids.insert(entry->d_name);
  closedir(tasks);
  return ids;
}

// The names the threads of this process gave themselves.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& id : threads()) {
    std::string name;
    if (FILE* comm = std::fopen(("/proc/self/task/" + id + "/comm").c_str(), "r")) {
      std::array<char, 64> line{};
      if (std::fgets(line.data(), line.size(), comm)) name = line.data();
      std::fclose(comm);
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace

// Every setenv of the process, GLib's g_setenv included, comes here first.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved names
extern "C" int setenv(const char* name, const char* value, int overwrite) {
  using Setenv = int (*)(const char*, const char*, int);
  static const auto real = reinterpret_cast<Setenv>(dlsym(RTLD_NEXT, "setenv"));
  static const std::set<std::string> Chosen = {"GSK_RENDERER", "GDK_DEBUG", "GDK_DISABLE",
                                               "WEBKIT_DISABLE_DMABUF_RENDERER"};
  if (name && Chosen.contains(name)) threads_when_renderer_variables_set.merge(threads());
  return real(name, value, overwrite);
}

namespace {

using display_test::load_html;
using display_test::run_js;
using display_test::run_shell;
using display_test::Shot;
using display_test::snapshot;
using display_test::wait_until;

// Three blocks of 200 x 200 CSS pixels side by side, each drawn by one kind
// of context in its own colour; the page says which contexts it got.
const char* const Page = R"(<!doctype html>
<style>body{margin:0;background:#fff}canvas{width:200px;height:200px;display:inline-block}</style>
<canvas id="c2d" width="200" height="200"></canvas><canvas id="gl1" width="200" height="200"></canvas><canvas id="gl2" width="200" height="200"></canvas>
<script>
  var got = [];
  var g = document.getElementById('c2d').getContext('2d');
  if (g) { g.fillStyle = 'rgb(255,0,0)'; g.fillRect(0, 0, 200, 200); got.push('2d'); }
  [['gl1', 'webgl', [0, 1, 0]], ['gl2', 'webgl2', [0, 0, 1]]].forEach(function (c) {
    var gl = document.getElementById(c[0]).getContext(c[1], { preserveDrawingBuffer: true });
    if (!gl) return;
    gl.clearColor(c[2][0], c[2][1], c[2][2], 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    if (pixel[0] === c[2][0] * 255 && pixel[1] === c[2][1] * 255 && pixel[2] === c[2][2] * 255)
      got.push(c[1]);
  });
  window.got = got.join(',');
</script>)";

TEST(Renderer, TheShellTakesTheDetectedPathAndPagesStillDrawCanvasAndWebGl) {
  // Read before the shell starts: once it runs, GTK's variable may be the shell's own.
  const platform::RendererChoice expected = platform::decide_renderer();
  run_shell([&](platform::App& app) {
    GtkWindow* window = app.window("main")->gtk_window();
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));

    const char* gtk = G_OBJECT_TYPE_NAME(gtk_native_get_renderer(GTK_NATIVE(window)));
    const bool composited =
        webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) !=
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    std::printf("renderer: %s GL (%s): GTK %s, WebKit %s\n",
                expected.software_gl ? "software" : "hardware", expected.reason.c_str(), gtk,
                composited ? "composited" : "without compositing");
    ::testing::Test::RecordProperty("gtk_renderer", gtk);
    ::testing::Test::RecordProperty("webkit_compositing", composited ? "on" : "off");
    if (expected.gtk_cairo) {
      EXPECT_STREQ(gtk, "GskCairoRenderer");
    }
    EXPECT_EQ(composited, !expected.webkit_no_compositing);

    ASSERT_TRUE(load_html(view, Page, std::string(config::ServiceOrigin) + "/draws"));
    EXPECT_EQ(run_js(view, "return window.got"), "2d,webgl,webgl2");
    // Drawn is not yet shown: look at the screen's copy, after a frame.
    run_js(view, "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
    const Shot shot = snapshot(view);
    ASSERT_GE(shot.width, 600);
    EXPECT_EQ(shot.at(100, 100), (std::array<int, 3>{255, 0, 0})) << "2D canvas";
    EXPECT_EQ(shot.at(300, 100), (std::array<int, 3>{0, 255, 0})) << "WebGL";
    EXPECT_EQ(shot.at(500, 100), (std::array<int, 3>{0, 0, 255})) << "WebGL 2";

    // Where GDK opens no GL, the window and WebGL drawn with it have made no GL
    // context here: Mesa's software rasteriser starts its threads with the first.
    if (expected.gdk_no_gl) {
      platform::GErrorOut error;
      EXPECT_FALSE(gdk_display_prepare_gl(gtk_widget_get_display(GTK_WIDGET(window)), error.out()));
      for (const auto& name : thread_names()) {
        EXPECT_FALSE(name.starts_with("llvmpipe")) << "a GL rasteriser's thread: " << name;
      }
    }
  });
}

// Setting a variable while another thread may read the environment is not
// safe, so the shell sets GTK's before it starts any: GDBus's worker, for
// one, comes with the session bus. (WebKit's allocator starts a thread of
// its own as the library loads, before main; that one is there already.)
TEST(Renderer, GtkRendererIsSetBeforeTheShellStartsAThread) {
  unsetenv("GSK_RENDERER");
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // so that the shell chooses cairo
  const std::set<std::string> before = threads();
  run_shell([](platform::App&) {});
  ASSERT_FALSE(threads_when_renderer_variables_set.empty()) << "GSK_RENDERER was never set";
  for (const auto& id : threads_when_renderer_variables_set)
    EXPECT_TRUE(before.contains(id)) << "thread " << id << " had been started";
}

}  // namespace
