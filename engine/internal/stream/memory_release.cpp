#include "stream/memory_release.hpp"

// Any C library header defines __GLIBC__; without one the test below fails
// silently and nothing is ever released.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumavane::stream {

void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace lumavane::stream
