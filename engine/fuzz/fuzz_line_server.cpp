// libFuzzer target: whole input streams through the line server.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "line_server_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto bad = lumavane::fuzz::check_line_server({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "line server: %s\n", bad->c_str());
    std::abort();
  }
  return 0;
}
