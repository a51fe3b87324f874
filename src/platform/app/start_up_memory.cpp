#include "platform/app/start_up_memory.h"

#include <malloc.h>
#include <webkit/webkit.h>

namespace platform {
namespace {

gboolean trim(gpointer) {
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  // The first frames after the load free most: let them be drawn first.
  g_timeout_add_full(G_PRIORITY_LOW, 1000, trim, nullptr, nullptr);
}

}  // namespace

void release_start_up_heap_after_first_load(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace platform
