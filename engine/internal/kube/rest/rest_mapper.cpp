/*
 * Resolves a kind to the resource that serves it by linear search over a Discovery that is already
 * filled in. map_kind chooses the group version, find_kind searches inside it, and mapping_of
 * builds the result as strings of its own, so the mapping can outlive the Discovery.
 */
#include "kube/rest/rest_mapper.hpp"

#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace {

const ApiGroupVersion* find_group_version(const Discovery& d, std::string_view group, std::string_view version) {
  for (const auto& gv : d.group_versions) {
    if (gv.group == group && gv.version == version) return &gv;
  }
  return nullptr;
}

const ApiResource* find_kind(const ApiGroupVersion& gv, std::string_view kind) {
  for (const auto& r : gv.resources) {
    // A sub-resource such as deployments/status reports kind Deployment too, so without the slash
    // test it could be returned in place of deployments.
    if (r.kind == kind && r.name.find('/') == std::string::npos) return &r;
  }
  return nullptr;
}

ResourceMapping mapping_of(const ApiGroupVersion& gv, const ApiResource& r) {
  return ResourceMapping{gv.group, gv.version, r.name, r.kind, r.namespaced};
}

}  // namespace

Result<ResourceMapping> map_kind(const Discovery& d, std::string_view group, std::string_view version,
                                 std::string_view kind) {
  std::string k(kind);
  if (!version.empty()) {
    if (const auto* gv = find_group_version(d, group, version)) {
      if (const auto* r = find_kind(*gv, kind)) return mapping_of(*gv, *r);
    }
    // The core group has an empty name, so its version stands alone: "v1" as against "apps/v1".
    std::string gv = group.empty() ? std::string(version) : std::string(group) + "/" + std::string(version);
    return Error::from_code(KubeErrc::unknown_kind, "no matches for kind \"" + k + "\" in version \"" + gv + "\"");
  }
  for (const auto& g : d.groups) {
    if (g.name != group) continue;
    for (const auto& v : g.versions) {
      // A version the group lists but group_versions lacks is passed over, and the search goes on
      // with the next.
      if (const auto* gv = find_group_version(d, group, v)) {
        if (const auto* r = find_kind(*gv, kind)) return mapping_of(*gv, *r);
      }
    }
  }
  return Error::from_code(KubeErrc::unknown_kind,
                          "no matches for kind \"" + k + "\" in group \"" + std::string(group) + "\"");
}

}  // namespace lumavane::kube
