#pragma once
// The YAML views of the engine: an object's JSON data written as YAML with
// the keys of every mapping in sorted (byte) order, so apiVersion, kind,
// metadata, spec and status come first; strings that would read back as
// another type are quoted and whole numbers are written as integers.

#include <string>

#include <boost/json/value.hpp>

namespace lumavane::kube {

// The YAML text of `v`, ending in a line feed.
std::string yaml_view(const boost::json::value& v);

}  // namespace lumavane::kube
