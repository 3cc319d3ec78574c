#pragma once
// Choosing what a forward reaches: the ready pod behind a Service, the pod
// port a Service forwards to, and when a watched pod counts as gone. Pure
// functions of the objects as read.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

namespace lumavane::cluster::portforward {

// The first ready address of the Endpoints object (subsets and their
// addresses in order) whose targetRef is a Pod with a name; none otherwise.
std::optional<std::string> ready_endpoint_pod(const boost::json::value& endpoints);

// The pod port behind a Service port: its targetPort number when 1 or more;
// for a named targetPort the containerPort of that name in the pod's
// containers (0 when none has it); without a targetPort the port's own number.
std::int64_t service_port_to_pod_port(const boost::json::value& service_port, const boost::json::value& pod);

// resolveServicePodPort: the above for the Service's first port; 0 when the
// Service has no ports.
std::int64_t resolveServicePodPort(const boost::json::value& service, const boost::json::value& pod);

// Why the pod a session forwards to no longer serves it, or none while it
// does: another pod under the same name (`uid` differs), deletion begun, or
// a finished phase.
std::optional<std::string> pod_gone_reason(const boost::json::value& pod, const std::string& uid);

}  // namespace lumavane::cluster::portforward
