/*
 * Pins down when a lock on shared data counts as poisoned and which thread is reported as holding
 * it. Each test has its own guarded integer. The state is checked after a lock is released, by
 * leaving its scope or by an exception passing through.
 */
#include "base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(Guarded, ExceptionEscapingWhileHeldPoisons) {
  base::Guarded<int> guarded(1);
  {
    auto lock = guarded.lock();
    *lock = 2;
  }
  EXPECT_FALSE(guarded.lock().poisoned()) << "a normal release must not poison";
  EXPECT_EQ(*guarded.lock(), 2);

  EXPECT_THROW(
      {
        auto lock = guarded.lock();
        *lock = 3;
        throw std::runtime_error("half-way");
      },
      std::runtime_error);
  // The lock is a temporary that is gone once the condition is evaluated, so the next line can
  // take it again.
  EXPECT_TRUE(guarded.lock().poisoned());
  EXPECT_TRUE(guarded.lock().poisoned()) << "poisoning is permanent";
}

TEST(Guarded, LockTakenDuringAnotherUnwindIsNotPoisonedByIt) {
  base::Guarded<int> guarded(0);
  struct LocksInDestructor {
    base::Guarded<int>* guarded;
    // Runs while the exception below is already in flight; the 1 read at the end proves that it
    // ran.
    ~LocksInDestructor() { *guarded->lock() += 1; }
  };
  try {
    // Only its destructor matters.
    const LocksInDestructor locker{&guarded};  // NOLINT(clang-analyzer-deadcode.DeadStores)
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
    // Expected: the throw only starts the unwinding.
  }
  // The lock was taken and released inside the unwinding; no exception escaped it.
  auto lock = guarded.lock();
  EXPECT_FALSE(lock.poisoned());
  EXPECT_EQ(*lock, 1);
}

TEST(Guarded, SaysWhetherTheCallingThreadHoldsIt) {
  base::Guarded<int> guarded(0);
  EXPECT_FALSE(guarded.held_by_this_thread());
  {
    auto lock = guarded.lock();
    EXPECT_TRUE(guarded.held_by_this_thread());
    // Starts true, so the check passes only if the thread stored false; join makes the read come
    // after it.
    bool seen_elsewhere = true;
    std::thread([&] { seen_elsewhere = guarded.held_by_this_thread(); }).join();
    EXPECT_FALSE(seen_elsewhere) << "held here, not by the other thread";
    auto moved = std::move(lock);
    EXPECT_TRUE(guarded.held_by_this_thread()) << "a lock moved on is still held";
  }
  EXPECT_FALSE(guarded.held_by_this_thread());
  EXPECT_THROW(
      {
        auto lock = guarded.lock();
        throw std::runtime_error("half-way");
      },
      std::runtime_error);
  EXPECT_FALSE(guarded.held_by_this_thread()) << "released by the unwinding";
}

}  // namespace
