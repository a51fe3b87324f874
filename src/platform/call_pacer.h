// How a window's answers to page calls go out: at most MaxWindowCallsPerSecond
// in any second, the rest held in order until the second's share frees. A
// page's end keeps only a few calls of each document waiting, so holding the
// answers stops a flood from many frames at the window: no frame sends more
// until it is answered.
#pragma once

#include <chrono>
#include <deque>
#include <string>

using WebKitScriptMessageReply = struct _WebKitScriptMessageReply;

namespace platform {

class CallPacer {
 public:
  CallPacer() = default;
  ~CallPacer();
  CallPacer(const CallPacer&) = delete;
  CallPacer& operator=(const CallPacer&) = delete;

  // Main thread. Answers the call with the refusal `text`, now or later.
  void refuse(WebKitScriptMessageReply* reply, std::string text);

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    WebKitScriptMessageReply* reply;  // a reference of ours
    std::string text;
  };

  void release();
  bool may_answer(Clock::time_point now);

  std::deque<Clock::time_point> answered_;  // the last second's answers
  std::deque<Held> held_;
  unsigned timer_ = 0;
};

}  // namespace platform
