#pragma once
// The rows of the two cluster-scoped storage kinds: persistent volumes and
// storage classes. Pure: an object in, a row out, never a failure; absent
// members take the defaults the API server would give them.

#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::storage {

namespace bj = boost::json;

struct PersistentVolumeSummary {
  rows::ObjectMeta meta;
  std::string capacity;  // canonical quantity text; "0" without a "storage" entry
  std::vector<std::string> accessModes;
  std::string reclaimPolicy;
  std::string status;
  std::string claim;  // "namespace/name" of the bound claim
  std::string storageClass;
  std::string volumeMode;

  template <class V>
  static void members(V& v, PersistentVolumeSummary& r) {
    v("name", r.meta.name);
    v("capacity", r.capacity);
    v("accessModes", r.accessModes);
    v("reclaimPolicy", r.reclaimPolicy);
    v("status", r.status);
    v("claim", r.claim, json::omit_empty);
    v("storageClass", r.storageClass, json::omit_empty);
    v("volumeMode", r.volumeMode, json::omit_empty);
    rows::trailing_meta_members(v, r.meta);
  }
};

struct StorageClassSummary {
  rows::ObjectMeta meta;
  std::string provisioner;
  std::string reclaimPolicy;
  std::string volumeBindingMode;
  bool allowVolumeExpansion = false;
  bool isDefault = false;

  template <class V>
  static void members(V& v, StorageClassSummary& r) {
    v("name", r.meta.name);
    v("provisioner", r.provisioner);
    v("reclaimPolicy", r.reclaimPolicy);
    v("volumeBindingMode", r.volumeBindingMode);
    v("allowVolumeExpansion", r.allowVolumeExpansion);
    v("default", r.isDefault);
    rows::trailing_meta_members(v, r.meta);
  }
};

// The row of `pv` with its age measured at `now`.
PersistentVolumeSummary convertPersistentVolume(const bj::value& pv, kube::TimePoint now);
// The row of `sc` with its age measured at `now`.
StorageClassSummary convertStorageClass(const bj::value& sc, kube::TimePoint now);

}  // namespace lumavane::cluster::storage
