/*
 * Queues replies to page calls and answers them from low-priority main loop sources. Holding a
 * call arms a source, which answers the front of the queue and arms the next, until the queue is
 * empty. The times of recent answers decide whether that next source is an idle one or a timer.
 */
#include "platform/web/call_pacer.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdint>

#include "platform/web/call_channel.h"

namespace platform {

CallPacer::~CallPacer() {
  if (source_) g_source_remove(source_);
  // The window is going with its page: nothing waits for these answers.
  for (auto& held : held_) webkit_script_message_reply_unref(held.reply);
}

// An answer exactly one second old no longer counts. False means the deque is full, hence not
// empty, which schedule() relies on when it reads the front.
bool CallPacer::may_answer(Clock::time_point now) {
  while (!answered_.empty() && now - answered_.front() >= std::chrono::seconds(1))
    answered_.pop_front();
  return answered_.size() < static_cast<std::size_t>(MaxWindowCallsPerSecond);
}

bool CallPacer::full() const {
  return held_.size() >= static_cast<std::size_t>(MaxWindowCallsHeld);
}

void CallPacer::hold(WebKitScriptMessageReply* reply, std::string document,
                     std::function<std::string()> answer) {
  held_.push_back({webkit_script_message_reply_ref(reply), std::move(document), std::move(answer)});
  schedule();
}

void CallPacer::forget(std::string_view document) {
  std::erase_if(held_, [&](const Held& held) {
    if (held.document != document) return false;
    webkit_script_message_reply_unref(held.reply);
    return true;
  });
}

void CallPacer::schedule() {
  // At most one source is pending, so repeated calls to hold() do not multiply answers.
  if (source_ || held_.empty()) return;
  auto run = [](gpointer self) -> gboolean {
    auto* pacer = static_cast<CallPacer*>(self);
    // Cleared first: the source ends with this run, and schedule() would otherwise refuse to arm
    // another.
    pacer->source_ = 0;
    pacer->answer_next();
    return G_SOURCE_REMOVE;
  };
  const auto now = Clock::now();
  if (may_answer(now)) {
    source_ = g_idle_add_full(G_PRIORITY_LOW, run, this, nullptr);
    return;
  }
  // When the oldest answer of the second leaves it.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(answered_.front() +
                                                           std::chrono::seconds(1) - now);
  // The wait is rounded up so the timer does not fire just before the slot frees: 250.2 ms becomes
  // 251.
  source_ = g_timeout_add_full(G_PRIORITY_LOW,
                               static_cast<guint>(std::max<std::int64_t>(wait.count(), 1)), run,
                               this, nullptr);
}

void CallPacer::answer_next() {
  const auto now = Clock::now();
  if (!held_.empty() && may_answer(now)) {
    // Taken off the queue before its answer runs, so the entry does not depend on what happens to
    // `held_` meanwhile.
    const Held held = std::move(held_.front());
    held_.pop_front();
    answered_.push_back(now);
    std::string text;
    try {
      text = held.answer();
    } catch (...) {
      text = refusal_message("");  // nothing unwinds into the main loop
    }
    webkit_script_message_reply_return_error_message(held.reply, text.c_str());
    webkit_script_message_reply_unref(held.reply);
  }
  schedule();
}

}  // namespace platform
