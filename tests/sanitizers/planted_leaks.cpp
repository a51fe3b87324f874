// Leaks one block of our own through a library that the LeakSanitizer
// suppressions name, or (with "none") does the same library work and frees
// what it owns. tests/sanitizers/planted_leaks_test runs each case under the
// project's suppressions: a planted leak must still be reported.
#include <gtk/gtk.h>
#include <jsc/jsc.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {

// Each planting function is kept out of line so that the report names it.
[[gnu::noinline]] void plant_jsc_leak(JSCContext* context, bool leak) {
  JSCValue* value = jsc_context_evaluate(context, "'planted'.repeat(4)", -1);
  char* text = jsc_value_to_string(value);  // ours to free
  if (!leak) g_free(text);
  g_object_unref(value);
}

[[gnu::noinline]] void plant_gio_leak(bool leak) {
  GFile* file = g_file_new_for_path("/planted/leak");
  char* path = g_file_get_path(file);  // ours to free
  if (!leak) g_free(path);
  g_object_unref(file);
}

struct IdleCase {
  bool leak;
  GMainLoop* loop;
};

[[gnu::noinline]] gboolean plant_glib_callback_leak(gpointer data) {
  auto* idle = static_cast<IdleCase*>(data);
  char* text = g_strdup_printf("planted in a callback %d", 1);
  if (!idle->leak) g_free(text);
  g_main_loop_quit(idle->loop);
  return G_SOURCE_REMOVE;
}

void run_glib_callback(bool leak) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  IdleCase idle{leak, loop};
  g_idle_add(plant_glib_callback_leak, &idle);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

[[gnu::noinline]] void plant_gtk_leak(bool leak) {
  char* name = gtk_accelerator_name(GDK_KEY_q, GDK_CONTROL_MASK);  // ours to free
  if (!leak) g_free(name);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const bool leak = which != "none";
  // The library's own state is made first in every case, so the run shows
  // the suppressions covering it while the planted block stays visible.
  JSCContext* context = jsc_context_new();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"jsc", [&] { plant_jsc_leak(context, leak); }},
      {"gio", [&] { plant_gio_leak(leak); }},
      {"glib-callback", [&] { run_glib_callback(leak); }},
      {"gtk", [&] { plant_gtk_leak(leak); }},
  };
  bool known = !leak;
  for (const auto& [name, plant] : cases) {
    if (leak && which != name) continue;
    plant();
    known = true;
  }
  g_object_unref(context);
  if (!known) {
    std::fprintf(stderr, "usage: planted_leaks none|jsc|gio|glib-callback|gtk\n");
    return 2;
  }
  return 0;
}
