#pragma once

namespace mix {

// What the C library keeps of memory the program freed: after a burst of
// work (the start-up, a fade) much of it lies between blocks still in use,
// resident, and goes back to the system here. Only the heap's own free
// memory is touched, never a mapping of anyone else's: another thread may
// map, unmap and reuse any range while this runs.
class FreedHeap {
public:
  FreedHeap() = delete;

  // Blocks for a few milliseconds at most; off the loop.
  static void giveBack();
};

}  // namespace mix
