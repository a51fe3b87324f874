// Fatal start-up errors: "<message>: <description>" on standard error, exit 101.
#pragma once

#include <string_view>

namespace base {

inline constexpr int FatalExitStatus = 101;

[[noreturn]] void fatal(std::string_view message, std::string_view description);

}  // namespace base
