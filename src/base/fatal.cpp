#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void fatal(std::string_view message, std::string_view description) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.size()), message.data(),
               static_cast<int>(description.size()), description.data());
  // _Exit rather than exit: a fatal error may come from any thread while the
  // event loop still runs, and static destructors or atexit handlers racing
  // with it would do more harm than good. So every output stream is flushed
  // here by hand, and nothing else runs.
  std::fflush(nullptr);
  std::_Exit(FatalExitStatus);
}

}  // namespace base
