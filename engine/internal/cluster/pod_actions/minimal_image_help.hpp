#pragma once
// The answer of a one-shot exec when no shell exists in the container.

#include <string>
#include <vector>

namespace lumavane::pod_actions {

// `other_containers`: the pod's other containers, in spec order.
std::string minimal_image_help(const std::string& container, const std::string& namespace_name, const std::string& pod,
                               const std::vector<std::string>& other_containers);

}  // namespace lumavane::pod_actions
