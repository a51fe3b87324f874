// The one thread that runs GTK and WebKit, and how other threads reach it.
#pragma once

#include <functional>

namespace platform {

// True on the thread that owns GLib's default main context, which the
// application acquires for its whole run.
bool on_main_thread();

// Debug builds stop at a GTK or WebKit call from any other thread.
void assert_main_thread();

// Queues `work` to run on the main loop. Always later, also when called on
// the main thread (g_idle_add_full rather than g_main_context_invoke_full):
// a request made from inside a handler must not run before the handler has
// answered.
void post_to_main(std::function<void()> work);

}  // namespace platform
