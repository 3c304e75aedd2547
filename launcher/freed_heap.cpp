#include "launcher/freed_heap.h"

#include <cstdlib>  // says whether the C library is glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace mix {

void FreedHeap::giveBack() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace mix
