#pragma once
// The YAML view of one live object, and its result record (the result of
// every ".yaml" method).

#include <string>
#include <string_view>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::cluster::rows {

struct PodYamlResult {
  std::string yaml;
};

// The object with `kind` and `apiVersion` set and metadata.managedFields
// removed, everything else as read, written with sorted mapping keys.
std::string objectYaml(boost::json::value object, std::string_view kind, std::string_view api_version);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodYamlResult& r);

}  // namespace lumavane::cluster::rows
