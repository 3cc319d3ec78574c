/*
 * Asks glibc to trim its heap; built with another C library, it does nothing.
 */
#include "cluster/live/freed_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumavane::cluster::live {

void give_back_freed_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace lumavane::cluster::live
