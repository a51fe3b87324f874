// Clocks, randomness and an application handle under the tests' control.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/guarded.h"
#include "config/build_config.h"
#include "signin/app_handle.h"
#include "signin/clocks_and_random.h"
#include "signin/shell.h"
#include "url/url.h"

namespace signin::testing {

using namespace std::chrono_literals;

// Both clocks start far from their epochs and move only when told to.
struct TestClocksAndRandom {
  std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::time_point{} + 1000h;
  std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{} + 500000h;
  int random_calls = 0;
  int fail_random_from_call = -1;  // the random source fails on this call and later ones
  bool throw_from_clocks = false;  // stands for an unexpected internal error

  void advance(std::chrono::nanoseconds by) {
    steady += by;
    wall += by;
  }
};

// ClocksAndRandom reading `test`; each random draw gives different bytes.
inline ClocksAndRandom clocks_and_random_for(const std::shared_ptr<TestClocksAndRandom>& test) {
  ClocksAndRandom clocks_and_random;
  clocks_and_random.steady_now = [test] {
    if (test->throw_from_clocks) throw std::runtime_error("clock broke");
    return test->steady;
  };
  clocks_and_random.system_now = [test] { return test->wall; };
  clocks_and_random.random = [test](std::span<std::uint8_t> out) {
    const int call = test->random_calls++;
    if (test->fail_random_from_call >= 0 && call >= test->fail_random_from_call) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>((static_cast<std::size_t>(call) * 131) + (i * 7) + 1);
    return true;
  };
  return clocks_and_random;
}

inline url::Url parse_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) throw std::invalid_argument("test address does not parse: " + std::string(text));
  return *parsed;
}

inline std::string service(std::string_view rest) {
  return std::string(config::ServiceOrigin) + std::string(rest);
}
inline std::string www_service(std::string_view rest) {
  return "https://www." + std::string(config::ServiceHost) + std::string(rest);
}
inline std::string command(std::string_view path) {
  return "https://" + std::string(config::ShellCommandHost) + std::string(path);
}

// 48 ASCII letters and digits.
inline const std::string Code = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefghijkl";

inline std::string callback(std::string_view state, std::string_view code = Code) {
  return "plotvane://auth?code=" + std::string(code) + "&state=" + std::string(state);
}

// Records what the application would have opened, loaded and focused, and
// checks on every call that the calling thread does not hold the Shell lock
// (the calls can lead back into the handlers, which take it). The threads
// it is asked to start are its own, so a test can wait for all of them.
class FakeApp : public AppHandle {
 public:
  explicit FakeApp(ClocksAndRandom clocks_and_random)
      : shell_(std::make_shared<base::Guarded<Shell>>(std::move(clocks_and_random))) {}
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;
  ~FakeApp() override {
    // The last reference may be the one a thread's work held.
    for (auto& thread : threads_)
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
      else
        thread.join();
  }

  base::Guarded<Shell>& shell() override { return *shell_; }

  void open_in_browser(std::string_view address) override {
    check_lock_free("open_in_browser");
    record("open " + std::string(address));
  }
  bool load_in_main(const url::Url& address) override {
    check_lock_free("load_in_main");
    {
      const std::lock_guard lock(mutex_);
      load_threads_.push_back(std::this_thread::get_id());
    }
    record("load " + std::string(address.href()));
    return has_main;
  }
  bool focus_main() override {
    check_lock_free("focus_main");
    record("focus");
    return has_main;
  }
  void run_on_new_thread(std::function<void()> work) override {
    const std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
  }

  // Waits until every thread started so far has ended: after this, what
  // they did is all recorded.
  void join_threads() {
    std::vector<std::thread> started;
    {
      const std::lock_guard lock(mutex_);
      started.swap(threads_);
    }
    for (auto& thread : started) thread.join();
  }

  // Waits (bounded) until at least `count` events were recorded.
  bool wait_for_events(std::size_t count, std::chrono::milliseconds timeout = 5000ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
  }
  std::vector<std::string> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> load_threads() const {
    const std::lock_guard lock(mutex_);
    return load_threads_;
  }
  std::vector<std::string> lock_violations() const {
    const std::lock_guard lock(mutex_);
    return violations_;
  }

  std::atomic<bool> has_main = true;  // what load and focus report

 private:
  void record(std::string event) {
    {
      const std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  void check_lock_free(const char* call) {
    if (!shell_->held_by_this_thread()) return;
    const std::lock_guard guard(mutex_);
    violations_.emplace_back(call);
  }

  std::shared_ptr<base::Guarded<Shell>> shell_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> load_threads_;
  std::vector<std::string> violations_;
  std::vector<std::thread> threads_;
};

}  // namespace signin::testing
