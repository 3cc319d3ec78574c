#pragma once
// The compact age and size texts of every summary row.

#include <cstdint>
#include <string>

namespace lumavane::cluster::summary {

// 12s, 5m, 3h, 41d; every step truncates toward zero, and a negative age
// (a creation time ahead of the engine's clock) stays in seconds.
std::string formatAge(std::int64_t nanoseconds);

// "512 B" below 1024, else one decimal and a binary unit letter: 1.5Ki, 1.0Mi.
std::string formatBytes(std::int64_t bytes);

}  // namespace lumavane::cluster::summary
