/*
 * Wraps a GLib timeout source whose id, source_, is non-zero only while a callback is due.
 */
#include "platform/glib/timer.h"

#include <glib.h>

#include <utility>

#include "platform/glib/main_thread.h"

namespace platform {

void Timer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  assert_main_thread();
  // Removes the old source first, so it cannot fire the new callback early.
  stop();
  fire_ = std::move(fire);
  const auto ms = delay.count() < 0 ? 0 : delay.count();
  source_ = g_timeout_add(static_cast<guint>(ms), &Timer::on_fire, this);
}

void Timer::stop() {
  if (source_) g_source_remove(source_);
  source_ = 0;
}

int Timer::on_fire(void* self) {
  auto* timer = static_cast<Timer*>(self);
  // Cleared before the callback, so that a start() made inside it keeps its new id and a stop()
  // does not remove the source now running.
  timer->source_ = 0;
  // The callback may restart or destroy this timer.
  auto fire = std::exchange(timer->fire_, {});
  try {
    if (fire) fire();
  } catch (...) {
    // Nothing unwinds into GLib.
  }
  return G_SOURCE_REMOVE;
}

}  // namespace platform
