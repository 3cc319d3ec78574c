#pragma once
// The drift rules: the desired object is a subset of the live one. Every
// field the manifest names must be present and equal in the cluster; fields
// only the cluster has (defaults, status, what controllers add) never count.
// Pure functions over generic JSON values.

#include <string>
#include <utility>

#include <boost/json/value.hpp>

#include "domain/gitops/types.hpp"

namespace lumavane::domain::gitops {

// "missing" with "resource was not found in the cluster" when `live` is null
// or not found; "clean" with no message; otherwise "changed" with
// "field %q differs from the live resource".
std::pair<Status, std::string> Classify(const boost::json::object& desired, const LiveResource* live);

// The path of the first desired field the live object does not match
// ("spec.template.spec.containers[0].image"), "manifest" for a mismatch at
// the root, or "" when there is none. A desired null matches a field the
// live object lacks; a resource quantity matches its canonical text. An
// answer of "" is sound: nothing the manifest names differs, so applying it
// could only change what it leaves out.
std::string FirstDifference(const boost::json::object& desired, const boost::json::object& live);

// The first field where the server's dry run of applying a manifest
// (`applied`) and the live object differ, either side's keys, in byte order;
// "" when they agree. The bookkeeping of a write (metadata.resourceVersion,
// generation, managedFields) and the status do not count.
std::string ServerDifference(const boost::json::object& applied, const boost::json::object& live);

// The live object as far as the manifest speaks of it, for showing the two
// side by side: fields the manifest leaves out (what the server sets or
// defaults, what controllers add) are not there, and a field that matches
// is written in the manifest's own form. Equals `desired` when the two match.
boost::json::object LiveView(const boost::json::object& desired, const boost::json::object& live);

// Equal scalars: null only equals null; numbers equal by value whatever
// their width ("3" is a text and never equals 3).
bool valuesEqual(const boost::json::value& a, const boost::json::value& b);

// The object's own metadata fields the server sets, which a manifest may
// carry from an export but never decide drift.
bool isIgnoredField(std::string_view path, std::string_view key);

}  // namespace lumavane::domain::gitops
