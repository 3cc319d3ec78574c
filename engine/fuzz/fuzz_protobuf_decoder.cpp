// libFuzzer target of one kind read in protobuf (LUMAVANE_FUZZ_KIND, its
// name): bytes as its list answer, watch stream and envelope.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protobuf_check.hpp"

#ifndef LUMAVANE_FUZZ_KIND
#error "LUMAVANE_FUZZ_KIND names the kind of the target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto bad =
          lumavane::fuzz::check_protobuf_decoding(LUMAVANE_FUZZ_KIND, {reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "protobuf decoder of %s: %s\n", LUMAVANE_FUZZ_KIND, bad->c_str());
    std::abort();
  }
  return 0;
}
