#pragma once
// A Pod object held as JSON, read into the message its row is built from, as
// the protobuf decoder fills the same message from the server's own
// encoding. A member that is missing or of another JSON type is left unset.

#include <boost/json/value.hpp>

#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::summary {

kube::pb::Pod pod_message_from_json(const boost::json::value& pod);

// The metadata of any object, shared with the other kinds read from JSON.
void object_meta_from_json(const boost::json::value& object, kube::pb::ObjectMeta& into);

}  // namespace lumavane::cluster::summary
