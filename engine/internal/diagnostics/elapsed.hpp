#pragma once

#include <chrono>
#include <cstdint>

namespace lumavane::diagnostics {

inline std::int64_t ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace lumavane::diagnostics
