#pragma once
// The pod that replaces an ownerless pod on restart: only what a create
// accepts, so the server does not refuse it for fields it sets itself.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace lumavane::pod_actions {

// Keeps name, namespace, labels, annotations and the spec; drops the node
// assignment and ephemeral containers (a create refuses those), status and
// every server-set metadata field.
boost::json::object restart_copy(const boost::json::value& pod);

}  // namespace lumavane::pod_actions
