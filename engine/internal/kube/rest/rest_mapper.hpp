#pragma once
// Kind to resource mapping over what discovery found: which resource serves a
// kind in a group, and whether it is namespaced.

#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/rest/discovery.hpp"

namespace lumavane::kube {

struct ResourceMapping {
  std::string group;
  std::string version;
  std::string resource;  // plural name
  std::string kind;
  bool namespaced = false;
};

// The resource for `kind` (exact match; sub-resources never match) in
// `group`: at `version` when given, else at the group's most preferred
// version that has it. Fails with KubeErrc::unknown_kind.
Result<ResourceMapping> map_kind(const Discovery& discovery, std::string_view group, std::string_view version,
                                 std::string_view kind);

}  // namespace lumavane::kube
