/*
 * Picks one entry from a Service's port list and reads a number from it: the Service port itself,
 * or the pod port that portforward maps it to. Both number functions go through the same
 * selection, so for one Service they describe the same port, and both give kHubbleRelayDefaultPort
 * when the selection is null.
 */
#include "cluster/networking/relay_port.hpp"

#include "cluster/portforward/targets.hpp"
#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::networking {

namespace bj = boost::json;

const bj::value* relay_service_port(const bj::value& service) {
  const auto* ports = summary::array_at(service, {"spec", "ports"});
  if (!ports || ports->empty()) return nullptr;
  for (const auto& port : *ports) {
    // List order decides, not the kind of match: an unnamed port 4245 listed before one named
    // "grpc" wins.
    if (summary::string_at(port, {"name"}) == "grpc" || summary::int_at(port, {"port"}) == kHubbleRelayDefaultPort) {
      return &port;
    }
  }
  return &ports->front();
}

std::int64_t hubbleRelayPort(const bj::value& service) {
  const auto* port = relay_service_port(service);
  return port ? summary::int_at(*port, {"port"}) : kHubbleRelayDefaultPort;
}

std::int64_t relay_pod_port(const bj::value& service, const bj::value& pod) {
  const auto* port = relay_service_port(service);
  return port ? portforward::service_port_to_pod_port(*port, pod) : kHubbleRelayDefaultPort;
}

}  // namespace lumavane::cluster::networking
