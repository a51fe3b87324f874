#include "platform/app/heap_thresholds.h"

#include <malloc.h>

namespace platform {
namespace {

// glibc caps the mmap threshold at 32 MiB on 64-bit systems; a block
// larger than that (a full-screen frame on a 4K display) is mapped anyway.
constexpr int LargeBlock = 32 * 1024 * 1024;

}  // namespace

void fix_heap_thresholds() {
  // Setting either turns glibc's dynamic adjustment of both off.
  mallopt(M_MMAP_THRESHOLD, LargeBlock);
  mallopt(M_TRIM_THRESHOLD, LargeBlock);
}

}  // namespace platform
