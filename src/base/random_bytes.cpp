#include "base/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace base {

bool os_random_bytes(std::span<std::uint8_t> out) {
  // getrandom returns at most 32 MiB per call and may be cut short by a
  // signal; a few hundred rounds cover every size we ask for, and the bound
  // keeps a misbehaving source from spinning forever.
  constexpr int MaxRounds = 256;
  std::size_t filled = 0;
  for (int round = 0; round < MaxRounds && filled < out.size(); ++round) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return filled == out.size();
}

}  // namespace base
