// A value behind a mutex that becomes poisoned when an exception escapes
// while it is held: from then on its state is never read again.
#pragma once

#include <atomic>
#include <cassert>
#include <exception>
#include <mutex>
#include <thread>

namespace base {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Lock {
   public:
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {
      owner_->holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    Lock(Lock&&) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (!lock_.owns_lock()) return;  // moved from
      // Unwinding past a held lock may have left the value half-changed.
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->holder_.store(std::thread::id(), std::memory_order_relaxed);
    }

    bool poisoned() const { return owner_->poisoned_; }
    T& operator*() const {
      assert(!poisoned());
      return owner_->value_;
    }
    T* operator->() const { return &**this; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // Blocks until the mutex is free. Check `poisoned()` before touching the value.
  Lock lock() { return Lock(*this); }

  // Whether the calling thread holds the lock now: what must not be true
  // when it calls out to code that may take the lock again. Only the
  // holder writes its own id, so the answer about oneself is exact.
  bool held_by_this_thread() const {
    return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> holder_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace base
