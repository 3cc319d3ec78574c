#pragma once
// What an object's metadata.managedFields tell about how it was applied.

#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lumavane::kube::apply {

// The field manager that applied the object server-side (an entry with
// operation "Apply" on the object itself, "kubectl" first when several
// did), or "" when it was never applied so.
std::string server_side_applier(const boost::json::array& managed_fields);

// The fields `manager`'s Apply entry owns (its fieldsV1 set); empty when it
// has none.
const boost::json::object* applied_fields(const boost::json::array& managed_fields, const std::string& manager);

// The first field of `owned` (a fieldsV1 set) that `manifest` no longer
// writes, which applying the manifest again would remove from the object
// ("metadata.labels.tier", "spec.template.spec.containers[name=app].env");
// "" when the manifest writes every one of them. Elements of a set are
// found by their key fields (k:), value (v:) or position (i:).
std::string first_unwritten_field(const boost::json::object& owned, const boost::json::object& manifest);

}  // namespace lumavane::kube::apply
