#pragma once
// What a kind's OpenAPI v3 schema says about merging its fields, read the way
// a strategic merge patch reads it: per field a patch strategy ("merge",
// "replace", "retainKeys") and, for merged lists, the key that matches their
// elements. Built from the server's document of one group version.

#include <string>
#include <string_view>
#include <utility>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace lumavane::kube::apply {

struct PatchMeta {
  std::string strategy;  // "merge", "replace" or "" (maps recursed, lists replaced)
  bool retain_keys = false;
  std::string merge_key;  // of a merged list of maps
};

class GroupVersionSchema;

// A place in a kind's schema. An empty one (no schema, or a field the schema
// does not name) gives no strategy for anything below it.
class PatchSchema {
 public:
  PatchSchema() = default;
  // The map-valued field `key` of the object at this place.
  std::pair<PatchSchema, PatchMeta> field(std::string_view key) const;
  // The list-valued field `key`: the place of its elements.
  std::pair<PatchSchema, PatchMeta> list(std::string_view key) const;
  bool empty() const { return schema_ == nullptr; }

 private:
  friend class GroupVersionSchema;
  PatchSchema(const GroupVersionSchema* doc, const boost::json::object* schema) : doc_(doc), schema_(schema) {}
  const boost::json::object* property(std::string_view key) const;

  const GroupVersionSchema* doc_ = nullptr;
  const boost::json::object* schema_ = nullptr;
};

// The document the server serves at /openapi/v3/apis/GROUP/VERSION (or
// /openapi/v3/api/v1). Cursors into it live no longer than it does.
class GroupVersionSchema {
 public:
  explicit GroupVersionSchema(boost::json::value document) : doc_(std::move(document)) {}
  GroupVersionSchema(const GroupVersionSchema&) = delete;
  GroupVersionSchema& operator=(const GroupVersionSchema&) = delete;

  // The schema of the kind's objects; empty when the document has none.
  PatchSchema kind(std::string_view group, std::string_view version, std::string_view kind) const;
  // Whether the server takes a strategic merge patch for the kind, as the
  // request body types of its PATCH operations say (built-in kinds do,
  // custom resources do not).
  bool takes_strategic_merge(std::string_view group, std::string_view version, std::string_view kind) const;
  // `schema` itself, or what its first allOf entry or its $ref stands for.
  const boost::json::object* resolve(const boost::json::object* schema) const;

 private:
  boost::json::value doc_;
};

}  // namespace lumavane::kube::apply
