/*
 * Reads Kubernetes objects as plain JSON to pick a forward's pod and port and to tell when that
 * pod is lost. An absent field leads to a fallback, a 0 port or no result rather than an
 * exception.
 */
#include "cluster/portforward/targets.hpp"

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::portforward {

namespace bj = boost::json;
using summary::array_at;
using summary::int_at;
using summary::string_at;

std::optional<std::string> ready_endpoint_pod(const bj::value& endpoints) {
  const auto* subsets = array_at(endpoints, {"subsets"});
  if (!subsets) return std::nullopt;
  // Only `addresses` is read; Kubernetes lists pods that are not ready under `notReadyAddresses`,
  // so they are not chosen.
  for (const auto& subset : *subsets) {
    const auto* addresses = array_at(subset, {"addresses"});
    if (!addresses) continue;
    for (const auto& address : *addresses) {
      if (!summary::object_at(address, {"targetRef"})) continue;
      if (string_at(address, {"targetRef", "kind"}) != "Pod") continue;
      auto name = string_at(address, {"targetRef", "name"});
      if (!name.empty()) return name;
    }
  }
  return std::nullopt;
}

std::int64_t service_port_to_pod_port(const bj::value& service_port, const bj::value& pod) {
  const auto* target = summary::field(service_port, {"targetPort"});
  if (target && (target->is_int64() || target->is_uint64())) {
    // A number below 1 falls through to the Service port: port 80 with targetPort 0 gives 80, with
    // targetPort 8080 gives 8080.
    if (auto n = int_at(service_port, {"targetPort"}); n >= 1) return n;
  }
  if (target && target->is_string() && !target->get_string().empty()) {
    const std::string name(target->get_string());
    if (const auto* containers = array_at(pod, {"spec", "containers"})) {
      for (const auto& container : *containers) {
        const auto* ports = array_at(container, {"ports"});
        if (!ports) continue;
        for (const auto& port : *ports) {
          if (string_at(port, {"name"}) == name) return int_at(port, {"containerPort"});
        }
      }
    }
    // An unmatched name gives 0 and not the Service port, so callers must treat 0 as unresolved.
    return 0;
  }
  return int_at(service_port, {"port"});
}

std::int64_t resolveServicePodPort(const bj::value& service, const bj::value& pod) {
  const auto* ports = array_at(service, {"spec", "ports"});
  if (!ports || ports->empty()) return 0;
  return service_port_to_pod_port(ports->front(), pod);
}

std::optional<std::string> pod_gone_reason(const bj::value& pod, const std::string& uid) {
  const auto name = string_at(pod, {"metadata", "name"});
  // Checked first, because the later tests would describe the replacement pod. An empty `uid`
  // skips the comparison.
  if (!uid.empty() && string_at(pod, {"metadata", "uid"}) != uid) return "pod " + name + " was replaced";
  if (summary::present(pod, {"metadata", "deletionTimestamp"})) return "pod " + name + " is being deleted";
  const auto phase = string_at(pod, {"status", "phase"});
  if (phase == "Succeeded" || phase == "Failed") return "pod " + name + " has ended (" + phase + ")";
  return std::nullopt;
}

}  // namespace lumavane::cluster::portforward
