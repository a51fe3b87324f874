// How a window's answers to page calls go out: when the main loop has
// nothing else to do, one at a time, and at most MaxWindowCallsPerSecond in
// any second, the rest held in order until the second's share frees. A
// page's end keeps only a few calls of each document waiting, so holding
// the answers stops a flood from many frames at the window (no frame sends
// more until it is answered), and reading a call waits for the same turn:
// input, drawing and loads go first.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

using WebKitScriptMessageReply = struct _WebKitScriptMessageReply;

namespace platform {

class CallPacer {
 public:
  CallPacer() = default;
  ~CallPacer();
  CallPacer(const CallPacer&) = delete;
  CallPacer& operator=(const CallPacer&) = delete;

  // Main thread. Answers the call, in its turn, with the refusal `answer`
  // gives then.
  void refuse(WebKitScriptMessageReply* reply, std::function<std::string()> answer);

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    WebKitScriptMessageReply* reply;  // a reference of ours
    std::function<std::string()> answer;
  };

  void schedule();
  void answer_next();
  bool may_answer(Clock::time_point now);

  std::deque<Clock::time_point> answered_;  // the last second's answers
  std::deque<Held> held_;
  unsigned source_ = 0;
};

}  // namespace platform
