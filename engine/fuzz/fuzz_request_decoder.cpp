// libFuzzer target: one input line through the request decoder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "line_server_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto bad = lumavane::fuzz::check_request_decoding({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "request decoder: %s\n", bad->c_str());
    std::abort();
  }
  return 0;
}
