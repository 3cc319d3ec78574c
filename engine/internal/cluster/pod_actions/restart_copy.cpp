/*
 * Builds a fresh pod manifest from one that was read: metadata goes through a list of allowed
 * keys, while the spec is copied whole and then loses two fields.
 */
#include "cluster/pod_actions/restart_copy.hpp"

#include <boost/json.hpp>

namespace lumavane::pod_actions {

namespace bj = boost::json;

bj::object restart_copy(const bj::value& pod) {
  bj::object metadata;
  bj::object spec;
  // Missing or non-object parts are not an error; they leave metadata or spec empty in the result.
  if (pod.is_object()) {
    const auto& p = pod.get_object();
    if (auto* m = p.if_contains("metadata"); m && m->is_object()) {
      for (auto key : {"name", "namespace", "labels", "annotations"}) {
        if (auto* v = m->get_object().if_contains(key)) metadata[key] = *v;
      }
    }
    if (auto* s = p.if_contains("spec"); s && s->is_object()) {
      spec = s->get_object();
      spec.erase("nodeName");
      spec.erase("ephemeralContainers");
    }
  }
  bj::object out;
  out["apiVersion"] = "v1";
  out["kind"] = "Pod";
  out["metadata"] = std::move(metadata);
  out["spec"] = std::move(spec);
  return out;
}

}  // namespace lumavane::pod_actions
