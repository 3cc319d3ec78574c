#pragma once
// Which debug container of a pod a new launch may reuse, and the container
// names a new one must not take.

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace lumavane::pod_actions {

// The first running ephemeral container (in status order) that shares
// `target`'s processes; with no target, any running one.
std::optional<std::string> reusable_debug_container(const boost::json::value& pod, const std::string& target);

// Names of the pod's containers, init containers and ephemeral containers.
std::vector<std::string> taken_container_names(const boost::json::value& pod);

}  // namespace lumavane::pod_actions
