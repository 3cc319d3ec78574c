#include "cluster/crds/crd_rows.hpp"

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::crds {

namespace {

// object_meta with the metadata maps under this kind's all-or-nothing rule.
rows::ObjectMeta meta_of(const bj::value& obj, kube::TimePoint now) {
  auto m = rows::object_meta(obj, now, rows::UnsetCreation::empty);
  m.labels = text_map_at(obj, {"metadata", "labels"});
  m.annotations = text_map_at(obj, {"metadata", "annotations"});
  return m;
}

std::string instance_status(const bj::value& obj) {
  if (auto phase = summary::string_at(obj, {"status", "phase"}); !phase.empty()) return phase;
  const auto* conditions = summary::array_at(obj, {"status", "conditions"});
  if (!conditions) return {};
  for (const auto& entry : *conditions) {
    // Entries that are not objects, or whose members are not texts, read as "".
    if (summary::string_at(entry, {"type"}) == "Ready" && summary::string_at(entry, {"status"}) == "True") {
      return "Ready";
    }
  }
  return {};
}

}  // namespace

rows::StringMap text_map_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  rows::StringMap out;
  const auto* obj = summary::object_at(v, path);
  if (!obj) return out;
  for (const auto& kv : *obj) {
    const auto* s = kv.value().if_string();
    if (!s) return {};
    out.emplace(std::string(kv.key()), std::string(*s));
  }
  return out;
}

CRDSummary convertCRD(const bj::value& crd, kube::TimePoint now) {
  CRDSummary s;
  s.meta = meta_of(crd, now);
  s.group = summary::string_at(crd, {"spec", "group"});
  s.kind = summary::string_at(crd, {"spec", "names", "kind"});
  s.plural = summary::string_at(crd, {"spec", "names", "plural"});
  s.scope = summary::string_at(crd, {"spec", "scope"});
  if (const auto* versions = summary::array_at(crd, {"spec", "versions"})) {
    for (const auto& entry : *versions) {
      if (!entry.is_object()) continue;
      s.versions.push_back({summary::string_at(entry, {"name"}), summary::bool_at(entry, {"served"}),
                            summary::bool_at(entry, {"storage"})});
    }
  }
  return s;
}

CustomResourceSummary convertCustomResource(const bj::value& obj, kube::TimePoint now) {
  CustomResourceSummary s;
  s.meta = meta_of(obj, now);
  s.status = instance_status(obj);
  return s;
}

}  // namespace lumavane::cluster::crds
