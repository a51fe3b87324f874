// Running the default main context until something has happened.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace test_support {

// Runs the main loop until `done` holds or the time is up; gives `done()`.
inline bool run_main_loop_until(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
  bool timed_out = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
  return done();
}

}  // namespace test_support
