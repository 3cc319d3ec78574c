#pragma once
// What the summary rows of every kind read the same way: the object's
// metadata block, copied string maps, the texts of times and ages, and the
// namespace and row order rules of the lists.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::rows {

namespace bj = boost::json;

using StringMap = std::map<std::string, std::string>;

// The namespace a list asks the API for: "all" means every namespace, as the
// empty namespace does.
std::string list_namespace(std::string ns);

// A copy of the string map at `path`; members that are not strings are skipped.
StringMap string_map_at(const bj::value& v, std::initializer_list<std::string_view> path);

// RFC 3339 in the local zone, or "" when the time at `path` is unset.
std::string time_text_at(const bj::value& v, std::initializer_list<std::string_view> path);
// metadata.creationTimestamp in the local zone; the zero time's text when unset.
std::string creation_time_text(const bj::value& obj);
// metadata.creationTimestamp in the local zone; "" when unset.
std::string creationTime(const bj::value& obj);
// formatAge of the time since metadata.creationTimestamp (an unset time counts
// from year 1, as the zero time does).
std::string age_text(const bj::value& obj, kube::TimePoint now);

// The metadata members of a summary row. Rows place them among their own
// members (name and namespace first, the rest last), so a row's member list
// names them one by one.
struct ObjectMeta {
  std::string name;
  std::string ns;
  std::string age;
  std::string creationTimestamp;
  StringMap labels;
  StringMap annotations;
};

// How a row writes an unset creation time: the zero time's text (workload
// rows) or nothing (the configuration, storage and access rows).
enum class UnsetCreation { zero_time, empty };

ObjectMeta object_meta(const bj::value& obj, kube::TimePoint now, UnsetCreation unset);

// The members a row ends with, in their wire order: age, creationTimestamp,
// and labels and annotations when there are any.
template <class V>
void trailing_meta_members(V& v, ObjectMeta& m) {
  v("age", m.age);
  v("creationTimestamp", m.creationTimestamp);
  v("labels", m.labels, json::omit_empty);
  v("annotations", m.annotations, json::omit_empty);
}

// Rows ordered by namespace, then name, byte by byte.
template <class Row>
void sort_by_namespace_and_name(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.meta.ns != b.meta.ns) return a.meta.ns < b.meta.ns;
    return a.meta.name < b.meta.name;
  });
}

// Rows ordered by name, byte by byte (cluster-scoped kinds).
template <class Row>
void sort_by_name(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.meta.name < b.meta.name; });
}

}  // namespace lumavane::cluster::rows
