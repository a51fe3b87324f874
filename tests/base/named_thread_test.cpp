/*
 * Runs work on threads with a given name and stack size and checks what the caller gets back: the
 * result, the message of an exception, or a start error. The work itself asks the system for its
 * name and stack, so the values are those really in force. Each test asserts which alternative the
 * variant holds before it calls std::get.
 */
#include "base/named_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace {

struct Seen {
  std::string name;
  std::size_t stack_size = 0;
};

Seen inspect_current_thread() {
  Seen seen;
  // Linux thread names hold at most 15 bytes and a terminating zero.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  pthread_attr_t attributes;
  // If the query fails, stack_size stays 0 and the lower bound in the test fails.
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen.stack_size);
    pthread_attr_destroy(&attributes);
  }
  return seen;
}

TEST(NamedThread, AppliesNameAndStackSize) {
  constexpr std::size_t EightMiB = std::size_t{8} << 20;
  struct Case {
    std::string name;
    std::size_t stack_size;
    std::string kernel_name;
  };
  static const Case cases[] = {
      {"ctx-worker", EightMiB, "ctx-worker"},
      {"generated-context-builder", EightMiB, "generated-conte"},  // 15 bytes kept
      {"short", 2 * EightMiB, "short"},
  };
  for (const auto& c : cases) {
    auto result = base::run_named_thread<Seen>(c.name, c.stack_size, inspect_current_thread);
    ASSERT_TRUE(std::holds_alternative<Seen>(result)) << c.name;
    const Seen& seen = std::get<Seen>(result);
    EXPECT_EQ(seen.name, c.kernel_name);
    // The system may round the size up, so up to 1 MiB more is accepted. The case with twice 8 MiB
    // shows that the size follows the argument and is not fixed.
    EXPECT_GE(seen.stack_size, c.stack_size) << c.name;
    EXPECT_LT(seen.stack_size, c.stack_size + (std::size_t{1} << 20)) << c.name;
  }
}

TEST(NamedThread, NameIsNotCutInsideAUtf8Sequence) {
  // 14 ASCII bytes then a two-byte "é": the 15-byte limit falls inside it.
  auto result =
      base::run_named_thread<Seen>("abcdefghijklmn\xC3\xA9", 1 << 20, inspect_current_thread);
  ASSERT_TRUE(std::holds_alternative<Seen>(result));
  // Both bytes of the split character are dropped, which leaves 14 and not 15.
  EXPECT_EQ(std::get<Seen>(result).name, "abcdefghijklmn");
}

TEST(NamedThread, ReportsAThrowingWork) {
  auto result = base::run_named_thread<int>(
      "thrower", 1 << 20, []() -> int { throw std::runtime_error("context failed"); });
  ASSERT_TRUE(std::holds_alternative<base::ThreadPanicked>(result));
  // The exception must not leave the thread, where it would end the process; its what() text comes
  // back as a value.
  EXPECT_EQ(std::get<base::ThreadPanicked>(result).what, "context failed");
}

TEST(NamedThread, ReportsAThreadThatCannotStart) {
  // A stack smaller than PTHREAD_STACK_MIN is refused by the attributes.
  bool ran = false;
  auto result = base::run_named_thread<int>("tiny", 1, [&] {
    ran = true;
    return 0;
  });
  ASSERT_TRUE(std::holds_alternative<base::ThreadStartError>(result));
  EXPECT_FALSE(std::get<base::ThreadStartError>(result).description.empty());
  // The work must not run at all, not even on the calling thread as a fallback.
  EXPECT_FALSE(ran);
}

}  // namespace
