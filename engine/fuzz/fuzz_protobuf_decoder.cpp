// libFuzzer target: bytes as a protobuf list answer, watch stream and envelope.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protobuf_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto bad = lumavane::fuzz::check_protobuf_decoding({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "protobuf decoder: %s\n", bad->c_str());
    std::abort();
  }
  return 0;
}
