/*
 * Formats ages and sizes by picking the largest unit that fits, with integer division for ages and
 * one decimal for sizes.
 */
#include "cluster/summary/format.hpp"

#include <fmt/format.h>

namespace lumavane::cluster::summary {

std::string formatAge(std::int64_t d) {
  constexpr std::int64_t second = 1'000'000'000;
  constexpr std::int64_t minute = 60 * second;
  constexpr std::int64_t hour = 60 * minute;
  if (d < minute) return fmt::format("{}s", d / second);
  if (d < hour) return fmt::format("{}m", d / minute);
  if (d < 24 * hour) return fmt::format("{}h", d / hour);
  return fmt::format("{}d", d / hour / 24);
}

std::string formatBytes(std::int64_t n) {
  constexpr std::int64_t unit = 1024;
  if (n < unit) return fmt::format("{} B", n);
  std::int64_t divisor = unit;
  int index = 0;
  // For 1536 the loop does not run and the result is 1.5Ki. The largest int64 makes five rounds,
  // so index ends at 5, the last letter.
  for (std::int64_t q = n / unit; q >= unit; q /= unit) {
    divisor *= unit;
    ++index;
  }
  return fmt::format("{:.1f}{}i", static_cast<double>(n) / static_cast<double>(divisor), "KMGTPE"[index]);
}

}  // namespace lumavane::cluster::summary
