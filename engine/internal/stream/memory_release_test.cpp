#include "stream/memory_release.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumavane::stream {
namespace {

[[maybe_unused]] long resident_heap_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

// What many closed streams leave: the heap's free blocks behind one that
// is still in use, which the allocator keeps resident on its own.
TEST(ReleaseFreeMemory, GivesFreeHeapPagesBack) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "only glibc's own allocator keeps freed pages";
#else
  std::vector<char*> blocks;
  for (int i = 0; i < 64 * 1024; ++i) {
    auto* block = static_cast<char*>(std::malloc(1024));
    block[0] = 1;
    for (int j = 0; j < 1024; j += 256) block[j] = 1;
    blocks.push_back(block);
  }
  auto* pinned = static_cast<char*>(std::malloc(1024));
  pinned[0] = 1;
  for (auto* block : blocks) std::free(block);
  const long before = resident_heap_kib();
  release_free_memory();
  const long after = resident_heap_kib();
  std::free(pinned);
  EXPECT_LT(after, before - 32 * 1024) << "resident heap " << before << " KiB before, " << after << " KiB after";
#endif
}

}  // namespace
}  // namespace lumavane::stream
