// A value behind a mutex that becomes poisoned when an exception escapes
// while it is held: from then on its state is never read again.
#pragma once

#include <cassert>
#include <exception>
#include <mutex>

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
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&&) = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      // Unwinding past a held lock may have left the value half-changed.
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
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

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace base
