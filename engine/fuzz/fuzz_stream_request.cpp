// libFuzzer target: one request head through the stream server's admission,
// routing and token check.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "stream_request_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto bad = lumavane::fuzz::check_stream_request({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "stream request: %s\n", bad->c_str());
    std::abort();
  }
  return 0;
}
