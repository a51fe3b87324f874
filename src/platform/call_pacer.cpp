/*
 * Limits error replies with a sliding window of one second. refuse() answers at once when there is
 * room and nobody is waiting, and otherwise queues the reply; release() empties the queue in order
 * and sets a timer for the next free place. Both count against the times in answered_, and timer_
 * is non-zero only while a release is due.
 */
#include "platform/call_pacer.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdint>

#include "platform/call_channel.h"

namespace platform {

CallPacer::~CallPacer() {
  if (timer_) g_source_remove(timer_);
  // The window is going with its page: nothing waits for these answers.
  for (auto& held : held_) webkit_script_message_reply_unref(held.reply);
}

bool CallPacer::may_answer(Clock::time_point now) {
  // An answer given at 10.0 s stops counting at 11.0 s exactly.
  while (!answered_.empty() && now - answered_.front() >= std::chrono::seconds(1))
    answered_.pop_front();
  return answered_.size() < static_cast<std::size_t>(MaxWindowCallsPerSecond);
}

void CallPacer::refuse(WebKitScriptMessageReply* reply, std::string text) {
  const auto now = Clock::now();
  // A call that finds others waiting joins them even if there is room, or it would overtake them.
  if (held_.empty() && may_answer(now)) {
    answered_.push_back(now);
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    return;
  }
  // The reference keeps the reply usable after the caller's handler has returned.
  held_.push_back({webkit_script_message_reply_ref(reply), std::move(text)});
  if (!timer_) release();
}

void CallPacer::release() {
  timer_ = 0;
  auto now = Clock::now();
  while (!held_.empty() && may_answer(now)) {
    Held held = std::move(held_.front());
    held_.pop_front();
    answered_.push_back(now);
    webkit_script_message_reply_return_error_message(held.reply, held.text.c_str());
    webkit_script_message_reply_unref(held.reply);
    now = Clock::now();
  }
  if (held_.empty()) return;
  // Again when the oldest answer of the second leaves it.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(answered_.front() +
                                                           std::chrono::seconds(1) - now);
  // The wait is rounded up so the timer does not wake before the place is free: 749.6 ms left
  // becomes 750.
  timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(wait.count(), 1)),
      [](gpointer self) -> gboolean {
        static_cast<CallPacer*>(self)->release();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace platform
