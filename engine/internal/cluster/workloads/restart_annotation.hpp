#pragma once
// A rolling restart changes the pod template by one annotation, so that the
// controller replaces its pods.

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::workloads {

inline constexpr std::string_view kRestartedAtAnnotation = "kubectl.kubernetes.io/restartedAt";

// The moment in UTC, whole seconds, with the suffix "Z": 2024-03-01T13:05:09Z.
std::string restartedAtValue(kube::TimePoint now);

// Sets the restart annotation of spec.template.metadata (creating the
// metadata and annotation maps when absent), replacing an earlier value.
// Fails only when the object has no pod template to stamp.
Status stampRestart(boost::json::value& controller, kube::TimePoint now);

}  // namespace lumavane::cluster::workloads
