// Success or an error with a description, for the platform's fallible calls.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
  std::string description;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return a plain T or an Error. T cannot be
  // Error itself, as the two would clash.
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : value_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(value_); }
  explicit operator bool() const { return ok(); }
  // Call only after ok(). Where asserts are compiled out, std::get throws std::bad_variant_access
  // instead.
  T& value() {
    assert(ok());
    return std::get<T>(value_);
  }
  const Error& error() const {
    assert(!ok());
    return std::get<Error>(value_);
  }

 private:
  std::variant<T, Error> value_;
};

// The empty value of a call that has nothing to return but its success.
struct Ok {};
using Status = Result<Ok>;

inline Status success() { return Ok{}; }

}  // namespace platform
