// libFuzzer target: one text through one of the engine's URL readers, named
// by LUMAVANE_FUZZ_URL_ENTRY.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "url_input_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto* entry = [] {
    for (const auto& e : lumavane::fuzz::url_entries()) {
      if (e.name == LUMAVANE_FUZZ_URL_ENTRY) return &e;
    }
    std::fprintf(stderr, "no URL reader named %s\n", LUMAVANE_FUZZ_URL_ENTRY);
    std::abort();
  }();
  if (auto bad = entry->check({reinterpret_cast<const char*>(data), size})) {
    std::fprintf(stderr, "%s: %s\n", LUMAVANE_FUZZ_URL_ENTRY, bad->c_str());
    std::abort();
  }
  return 0;
}
