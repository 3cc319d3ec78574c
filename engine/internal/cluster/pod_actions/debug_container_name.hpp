#pragma once
// Names of debug containers: "debug-<target>-<n>", at most 40 bytes, a valid
// DNS label, and different from every container the pod already has.

#include <cstdint>
#include <string>
#include <vector>

namespace lumavane::pod_actions {

inline constexpr std::size_t kDebugNameMaxBytes = 40;

// `target`: the target container as requested (may be empty); `unix_seconds`:
// the time now; `taken`: names of the pod's containers of every kind. When
// the time's suffix is taken, the next free suffix is used. The target part
// is what gets shortened, so the suffix always survives.
std::string debug_container_name(const std::string& target, std::int64_t unix_seconds,
                                 const std::vector<std::string>& taken);

}  // namespace lumavane::pod_actions
