#include "cluster/pod_actions/minimal_image_help.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace lumavane::pod_actions {

std::string minimal_image_help(const std::string& container, const std::string& namespace_name, const std::string& pod,
                               const std::vector<std::string>& other_containers) {
  std::string out = fmt::format(
      "Distroless or minimal container: No shell environment (/bin/sh, /bin/bash, /bin/ash) found in "
      "container '{}'.\n\n",
      container);
  out += fmt::format(
      "\u2022 Container '{}' only includes compiled application binaries without standard shell tools (ls, ps).\n",
      container);
  if (!other_containers.empty()) {
    out +=
        fmt::format("\u2022 Alternative container(s) in this pod: {} (try selecting from container dropdown above)\n",
                    fmt::join(other_containers, ", "));
  }
  out += "\u2022 To run full diagnostic tools, attach an ephemeral debug container:\n";
  out += fmt::format("  kubectl debug -it -n {} {} --image=busybox --target={}\n", namespace_name, pod, container);
  return out;
}

}  // namespace lumavane::pod_actions
