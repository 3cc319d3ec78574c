#pragma once
// The times the modules stamp themselves, as they go on the wire.

#include <chrono>
#include <ctime>
#include <string>

namespace lumavane::rpc {

// RFC 3339 in UTC with whole seconds, such as 2024-03-01T13:05:09Z.
inline std::string utc_rfc3339(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace lumavane::rpc
