#pragma once
// The two kinds of percentages of the overview.

#include <cmath>
#include <cstdint>

namespace lumavane::cluster::summary {

// part × 100 ÷ whole, integer division; 0 when whole is below 1.
inline int truncated_percent(std::int64_t part, std::int64_t whole) {
  if (whole < 1) return 0;
  __extension__ using Wide = __int128;
  return static_cast<int>(Wide(part) * 100 / whole);
}

// part × 100 ÷ whole to the nearest whole number, halves away from zero; 0
// when whole is below 1.
inline int rounded_percent(std::int64_t part, std::int64_t whole) {
  if (whole < 1) return 0;
  return static_cast<int>(std::round(static_cast<double>(part) * 100.0 / static_cast<double>(whole)));
}

}  // namespace lumavane::cluster::summary
