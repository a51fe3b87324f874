/*
 * Drives start-up from the assembled builder, through the context worker and the exit on a failed
 * context, to two substitutions into script text. context_from_worker and start_up both take a
 * callable that makes the context, so a test passes its own and sees where it runs or what its
 * exception does. The substitution tests compare whole strings, so a skipped placeholder and a
 * stray character both fail.
 */
#include "main/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "base/guarded.h"
#include "config/build_config.h"
#include "main/setup.h"
#include "signin/shell.h"

namespace {

TEST(StartUp, RegistersFacilitiesInOrderAndManagesTheShell) {
  const platform::AppBuilder builder = app::assemble();
  using K = platform::FacilityKind;
  EXPECT_EQ(builder.facility_order(),
            (std::vector<K>{K::SingleInstance, K::DeepLink, K::LinkOpener}));
  EXPECT_TRUE(builder.manages<base::Guarded<signin::Shell>>());
}

TEST(StartUp, ContextIsMadeOnOneNamedWorkerWithAnEightMebibyteStack) {
  int calls = 0;
  std::string name;
  std::size_t stack = 0;
  pthread_t caller = pthread_self();
  bool other_thread = false;
  // The lambda writes the locals above from the other thread without a lock, so the reads below
  // rely on the call returning only after the lambda has finished.
  const platform::GeneratedContext made = app::context_from_worker([&] {
    ++calls;
    // Linux limits a thread name to 16 bytes with its terminator, so a worker name longer than 15
    // characters could not match below.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(pthread_self(), caller);
    platform::GeneratedContext context;
    context.settings.product_name = "made on the worker";
    return context;
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, app::ContextWorkerName);
  EXPECT_EQ(stack, 8388608u);
  EXPECT_EQ(made.settings.product_name, "made on the worker");
}

// Start-up ends before the event loop, so no window is ever shown.
TEST(StartUpDeathTest, AContextThatThrowsEndsTheProcessWith101AndOneLine) {
  // This style runs the test binary again for the death test instead of carrying on in a bare
  // fork, which matters in a process that may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char program[] = "plotvane";
  char* argv[] = {program, nullptr};
  // The pattern is anchored at both ends, so any further output on stderr fails the test as surely
  // as a wrong message.
  EXPECT_EXIT(app::start_up(
                  []() -> platform::GeneratedContext {
                    throw std::runtime_error("the context constructor was built to throw");
                  },
                  1, argv),
              testing::ExitedWithCode(101),
              "^generated context panicked during creation: the context constructor was built to "
              "throw\n$");
}

TEST(StartUp, ShellMarkerCarriesThePlatformWordOnly) {
  // The three placeholders stand bare, between quotes and directly after a closing quote: each is
  // replaced, and the quotes around them stay.
  const std::string marker = app::shell_marker("a __PLATFORM__ b '__PLATFORM__'__PLATFORM__");
  EXPECT_EQ(marker.find("__PLATFORM__"), std::string::npos);
  const std::string word(config::PlatformWord);
  EXPECT_EQ(marker, "a " + word + " b '" + word + "'" + word);
}

// The label goes into a single-quoted string literal of the script; no
// translation can end it, end the line or close a script element.
TEST(StartUp, BackToChartLabelStaysInsideItsStringLiteral) {
  static const struct {
    const char* label;
    const char* literal;
  } cases[] = {
      {"\xe2\x86\x90 Back to chart", "\xe2\x86\x90 Back to chart"},
      {R"(it's \ here)", R"(it\'s \\ here)"},
      {"</script><!--", "\\x3c/script>\\x3c!--"},
      {"a\nb\rc\td", R"(a\x0ab\x0dc\x09d)"},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::back_to_chart_button("x = '__BACK_TO_CHART__';", c.label),
              std::string("x = '") + c.literal + "';")
        << c.label;
}

}  // namespace
