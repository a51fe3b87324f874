// How a window's answers to page calls go out: when the main loop has
// nothing else to do, one at a time, and at most MaxWindowCallsPerSecond in
// any second, the rest held in order until the second's share frees. A
// page's end keeps only a few calls of each document waiting, so holding
// the answers stops a flood from many frames at the window (no frame sends
// more until it is answered); past MaxWindowCallsHeld the window refuses at
// once, and a document that has gone takes its calls with it, so what is
// held stays bounded however many documents a page makes.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

using WebKitScriptMessageReply = struct _WebKitScriptMessageReply;

namespace platform {

class CallPacer {
 public:
  CallPacer() = default;
  ~CallPacer();
  CallPacer(const CallPacer&) = delete;
  CallPacer& operator=(const CallPacer&) = delete;

  // Whether the window holds as many calls as it may: a call now is to be
  // refused at once, unread.
  bool full() const;
  // Main thread. Answers the call of `document`, in its turn, with what
  // `answer` gives then.
  void hold(WebKitScriptMessageReply* reply, std::string document,
            std::function<std::string()> answer);
  // Main thread. Drops the calls `document` waits for, unanswered: it has
  // gone, and its own end has refused them.
  void forget(std::string_view document);

  std::size_t held() const { return held_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    WebKitScriptMessageReply* reply;  // a reference of ours
    std::string document;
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
