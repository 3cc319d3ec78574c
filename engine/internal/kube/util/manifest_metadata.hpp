#pragma once
// What a create-or-replace from a manifest does to the manifest's metadata.

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace lumavane::kube {

// The manifest's metadata object, made when it has none.
boost::json::object& metadata_of(boost::json::object& manifest);

// Readies `manifest` to replace `stored`. A version the manifest names stays,
// so the server refuses a stale manifest instead of it undoing a newer
// change; only a manifest without one takes the stored version.
void take_stored_version(boost::json::object& manifest, const boost::json::value& stored);

}  // namespace lumavane::kube
