// Where glibc's malloc serves large blocks from, fixed for the life of the
// UI process rather than left to its own adjustment.
#pragma once

namespace platform {

// Call first in main, before any thread starts. Each frame of a page
// reaches the UI process as a window-sized bitmap (4 MiB at 1280 x 820),
// allocated and freed again for every frame. By default malloc maps a
// block that size afresh and unmaps it on free (every page faulted in
// again, every frame) until a free of one happens to raise its dynamic
// thresholds: whether the window draws smoothly depended on the order of
// its first frees. With both thresholds fixed at 32 MiB (the largest mmap
// threshold glibc takes), such blocks come from the heap and its top is
// kept for the next frame: the engine's bare program draws a 2D chart at
// 60 fps instead of 46 on software GL, for less CPU.
void fix_heap_thresholds();

}  // namespace platform
