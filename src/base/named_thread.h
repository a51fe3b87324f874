// Threads with a name and a stack size, for the start-up worker.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace base {

struct ThreadStartError {
  std::string description;  // the operating system's error text
};
struct ThreadPanicked {
  std::string what;
};

// Runs `work` on a new thread of the given name and stack size and waits for
// it. Gives the work's result, the fact that it threw, or that the thread
// could not be started.
template <class R>
using JoinResult = std::variant<R, ThreadPanicked, ThreadStartError>;

namespace detail {
// Starts a joinable pthread running `body` with the given name and stack size and
// joins it. Returns an error text when the thread could not be created.
std::optional<std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                         std::function<void()> body);
}  // namespace detail

template <class R, class F>
JoinResult<R> run_named_thread(const std::string& name, std::size_t stack_size, F&& work) {
  std::optional<R> result;
  std::optional<ThreadPanicked> panic;
  auto error = detail::run_on_thread(name, stack_size, [&] {
    try {
      result.emplace(work());
    } catch (const std::exception& e) {
      panic = ThreadPanicked{e.what()};
    } catch (...) {
      panic = ThreadPanicked{"unknown exception"};
    }
  });
  if (error) return ThreadStartError{*error};
  if (panic) return *panic;
  // The work returned without a throw, so it left its value.
  return std::move(*result);  // NOLINT(bugprone-unchecked-optional-access)
}

}  // namespace base
