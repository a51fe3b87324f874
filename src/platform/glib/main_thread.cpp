/*
 * Identifies the main thread by its ownership of GLib's default main context, and brings work to
 * it through an idle source.
 */
#include "platform/glib/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

// False on every thread while nobody has acquired the context.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void assert_main_thread() {
#ifndef NDEBUG
  if (!on_main_thread()) {
    std::fputs("platform: GTK/WebKit call off the main thread\n", stderr);
    std::abort();
  }
#endif
}

void post_to_main(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  // The source owns the heap copy: its destroy notify deletes it after the run, or unrun if the
  // source is removed first.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace platform
