#pragma once
// The patch a client-side `kubectl apply` sends: what makes the live object
// (`current`) say what the manifest (`modified`) says, and removes what the
// configuration applied last (`original`, from the live object's
// last-applied annotation; none when it has none) held and the manifest no
// longer does. Fields only the live object has are left alone. An empty
// patch means applying changes nothing.

#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "errors/result.hpp"
#include "kube/apply/patch_schema.hpp"

namespace lumavane::kube::apply {

// The manifest as a client-side apply compares it: without a
// last-applied-configuration annotation of its own and with an annotations
// map even when empty, as that annotation records it. Comparing the
// manifest without that empty map would remove every annotation.
boost::json::object modified_configuration(boost::json::object manifest);

// The configuration applied last, from the live object's
// last-applied-configuration annotation; none when it has none. Fails when
// the annotation does not hold a JSON object.
Result<std::optional<boost::json::object>> original_configuration(const boost::json::object& live);

// A strategic merge patch, for kinds whose schema says how lists merge:
// lists of maps matched by their merge key, with the directives that keep
// the manifest's order ($setElementOrder), delete elements ($patch: delete,
// $deleteFromPrimitiveList) and clear sibling fields ($retainKeys). Fails
// where kubectl fails: a merged list's element without its key, a list of
// lists, elements of mixed types.
Result<boost::json::object> strategic_three_way(const boost::json::object* original,
                                                const boost::json::object& modified, const boost::json::object& current,
                                                const PatchSchema& schema);

// A JSON merge patch (RFC 7386), for kinds without a strategic merge
// (custom resources): a list is replaced whole.
boost::json::object json_merge_three_way(const boost::json::object* original, const boost::json::object& modified,
                                         const boost::json::object& current);

// The first field a patch touches, keys in byte order ("spec.strategy" for
// a $retainKeys directive inside it); "" for an empty patch.
std::string first_patched_field(const boost::json::object& patch);

}  // namespace lumavane::kube::apply
