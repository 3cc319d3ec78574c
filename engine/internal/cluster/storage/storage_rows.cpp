#include "cluster/storage/storage_rows.hpp"

#include "cluster/summary/fields.hpp"
#include "kube/util/quantity.hpp"

namespace lumavane::cluster::storage {

using summary::array_at;
using summary::string_at;

namespace {

std::string text_or(const bj::value& v, std::initializer_list<std::string_view> path, std::string fallback) {
  auto text = string_at(v, path);
  return text.empty() ? fallback : text;
}

std::vector<std::string> strings_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  std::vector<std::string> out;
  if (const auto* items = array_at(v, path)) {
    for (const auto& item : *items) {
      if (const auto* s = item.if_string()) out.emplace_back(*s);
    }
  }
  return out;
}

// The API server stores quantities canonically already; the text is
// rewritten anyway so that every row reads the same for the same size. A
// text that does not parse is shown as read rather than hidden.
std::string capacity_text(const bj::value& pv) {
  const auto* storage = summary::field(pv, {"spec", "capacity", "storage"});
  if (!storage || !storage->is_string()) return "0";
  std::string_view text = storage->get_string();
  auto q = kube::Quantity::parse(text);
  return q ? q->canonical() : std::string(text);
}

std::string claim_text(const bj::value& pv) {
  const auto* ref = summary::object_at(pv, {"spec", "claimRef"});
  if (!ref) return {};
  return string_at(pv, {"spec", "claimRef", "namespace"}) + "/" + string_at(pv, {"spec", "claimRef", "name"});
}

// The value must be exactly "true": "True" does not make a class the default.
bool is_default_class(const bj::value& sc) {
  return string_at(sc, {"metadata", "annotations", "storageclass.kubernetes.io/is-default-class"}) == "true" ||
         string_at(sc, {"metadata", "annotations", "storageclass.beta.kubernetes.io/is-default-class"}) == "true";
}

}  // namespace

PersistentVolumeSummary convertPersistentVolume(const bj::value& pv, kube::TimePoint now) {
  PersistentVolumeSummary r;
  r.meta = rows::object_meta(pv, now, rows::UnsetCreation::empty);
  r.capacity = capacity_text(pv);
  r.accessModes = strings_at(pv, {"spec", "accessModes"});
  r.reclaimPolicy = text_or(pv, {"spec", "persistentVolumeReclaimPolicy"}, "Retain");
  r.status = string_at(pv, {"status", "phase"});
  r.claim = claim_text(pv);
  r.storageClass = string_at(pv, {"spec", "storageClassName"});
  r.volumeMode = text_or(pv, {"spec", "volumeMode"}, "Filesystem");
  return r;
}

StorageClassSummary convertStorageClass(const bj::value& sc, kube::TimePoint now) {
  StorageClassSummary r;
  r.meta = rows::object_meta(sc, now, rows::UnsetCreation::empty);
  r.provisioner = string_at(sc, {"provisioner"});
  r.reclaimPolicy = text_or(sc, {"reclaimPolicy"}, "Delete");
  r.volumeBindingMode = text_or(sc, {"volumeBindingMode"}, "Immediate");
  r.allowVolumeExpansion = summary::bool_at(sc, {"allowVolumeExpansion"});
  r.isDefault = is_default_class(sc);
  return r;
}

}  // namespace lumavane::cluster::storage
