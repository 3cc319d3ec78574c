#pragma once
// Which port of the hubble-relay Service the flow reader uses, and the pod
// port behind it. Pure functions of the objects as read.

#include <cstdint>

#include <boost/json/value.hpp>

namespace lumavane::cluster::networking {

// The Hubble relay's own port, the one a Service usually exposes.
inline constexpr std::int64_t kHubbleRelayDefaultPort = 4245;

// The first Service port named "grpc" or numbered 4245, else the first
// port; null when the Service has no ports.
const boost::json::value* relay_service_port(const boost::json::value& service);

// hubbleRelayPort: that port's own number (not its target port); 4245 for
// a Service without ports.
std::int64_t hubbleRelayPort(const boost::json::value& service);

// The relay pod's port behind that Service port: its targetPort mapped
// through the pod's named container ports; the Service port's number when
// it has no target port; 4245 without ports; 0 when a named target port is
// not on the pod.
std::int64_t relay_pod_port(const boost::json::value& service, const boost::json::value& pod);

}  // namespace lumavane::cluster::networking
