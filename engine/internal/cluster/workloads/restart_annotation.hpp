#pragma once
// A rolling restart changes the pod template by one annotation, so that the
// controller replaces its pods.

#include <string>
#include <string_view>

#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

inline constexpr std::string_view kRestartedAtAnnotation = "kubectl.kubernetes.io/restartedAt";

// The moment in UTC, whole seconds, with the suffix "Z": 2024-03-01T13:05:09Z.
std::string restartedAtValue(kube::TimePoint now);

// The strategic merge patch that sets the restart annotation of
// spec.template.metadata to `now` and leaves every other field alone: sent
// without a resourceVersion, it cannot lose a race with the controller's own
// writes, and the server creates the maps an object lacks.
std::string restartPatch(kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
