#pragma once
// The rows of custom resource definitions and of the instances of one custom
// resource, read from untyped objects: a field of unexpected shape reads as
// empty, false or no entry, never as a failure.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::crds {

namespace bj = boost::json;

struct CRDVersionSummary {
  std::string name;
  bool served = false;
  bool storage = false;

  template <class V>
  static void members(V& v, CRDVersionSummary& s) {
    v("name", s.name);
    v("served", s.served);
    v("storage", s.storage);
  }
};

struct CRDSummary {
  rows::ObjectMeta meta;  // no namespace member: definitions are cluster-scoped
  std::string group;
  std::string kind;
  std::string plural;
  std::string scope;
  std::vector<CRDVersionSummary> versions;

  template <class V>
  static void members(V& v, CRDSummary& s) {
    v("name", s.meta.name);
    v("group", s.group);
    v("kind", s.kind);
    v("plural", s.plural);
    v("scope", s.scope);
    v("versions", s.versions);
    rows::trailing_meta_members(v, s.meta);
  }
};

struct ListCRDsResult {
  std::vector<CRDSummary> items;
  std::int64_t totalCount = 0;

  template <class V>
  static void members(V& v, ListCRDsResult& r) {
    v("items", r.items);
    v("totalCount", r.totalCount);
  }
};

struct CustomResourceSummary {
  rows::ObjectMeta meta;
  std::string status;

  template <class V>
  static void members(V& v, CustomResourceSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns, json::omit_empty);
    v("status", s.status, json::omit_empty);
    rows::trailing_meta_members(v, s.meta);
  }
};

struct ListCustomResourcesResult {
  std::vector<CustomResourceSummary> items;
  std::int64_t totalCount = 0;

  template <class V>
  static void members(V& v, ListCustomResourcesResult& r) {
    v("items", r.items);
    v("totalCount", r.totalCount);
  }
};

// The map at `path` when every value in it is a string; otherwise (a value of
// another type, or no map) an empty one. Unlike rows::string_map_at, a partial
// copy is never given.
rows::StringMap text_map_at(const bj::value& v, std::initializer_list<std::string_view> path);

CRDSummary convertCRD(const bj::value& crd, kube::TimePoint now);

// One instance's row; its status is status.phase, else "Ready" for a Ready
// condition that is True, else empty.
CustomResourceSummary convertCustomResource(const bj::value& obj, kube::TimePoint now);

}  // namespace lumavane::cluster::crds
