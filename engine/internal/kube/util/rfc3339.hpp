#pragma once
// RFC 3339 times as the engine shows them: times read from Kubernetes objects
// are held in the engine's local time zone, written with whole seconds and
// the local offset ("Z" when the offset is zero, as in UTC).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "errors/result.hpp"

namespace lumavane::kube {

using TimePoint = std::chrono::system_clock::time_point;

// Local time with whole seconds (fractions are dropped, not rounded), such as
// 2024-03-01T14:05:09+01:00.
std::string format_rfc3339_local(TimePoint t);
// As above; an unset time reads 0001-01-01T00:00:00Z.
std::string format_rfc3339_local(const std::optional<TimePoint>& t);

// Reads an RFC 3339 time ("2024-03-01T13:05:09Z", "...T14:05:09.5+01:00").
Result<TimePoint> parse_rfc3339(std::string_view text);

}  // namespace lumavane::kube
