// A one-shot timer on the main loop that ends with its owner: the callback
// never runs once the timer has been stopped, restarted or destroyed.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

class Timer {
 public:
  Timer() = default;
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Main thread. Runs `fire` once after `delay`, replacing what was pending.
  void start(std::chrono::milliseconds delay, std::function<void()> fire);
  void stop();
  bool pending() const { return source_ != 0; }

 private:
  static int on_fire(void* self);

  unsigned source_ = 0;
  std::function<void()> fire_;
};

}  // namespace platform
