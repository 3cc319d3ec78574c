#include "kube/apply/patch_schema.hpp"

#include <boost/json/array.hpp>

namespace lumavane::kube::apply {

namespace bj = boost::json;

namespace {

constexpr std::string_view kRefPrefix = "#/components/schemas/";

const bj::object* object_member(const bj::object* o, std::string_view key) {
  if (!o) return nullptr;
  const auto* v = o->if_contains(key);
  return v ? v->if_object() : nullptr;
}

std::string_view text_member(const bj::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

bool names(const bj::value& gvk, std::string_view group, std::string_view version, std::string_view kind) {
  const auto* o = gvk.if_object();
  return o && text_member(*o, "group") == group && text_member(*o, "version") == version &&
         text_member(*o, "kind") == kind;
}

// The extension holds one group-version-kind on operations and a list of
// them on schemas.
bool has_gvk(const bj::object& o, std::string_view group, std::string_view version, std::string_view kind) {
  const auto* ext = o.if_contains("x-kubernetes-group-version-kind");
  if (!ext) return false;
  if (const auto* list = ext->if_array()) {
    for (const auto& entry : *list) {
      if (names(entry, group, version, kind)) return true;
    }
    return false;
  }
  return names(*ext, group, version, kind);
}

PatchMeta meta_of(const bj::object& field) {
  PatchMeta meta;
  meta.merge_key = std::string(text_member(field, "x-kubernetes-patch-merge-key"));
  std::string_view strategies = text_member(field, "x-kubernetes-patch-strategy");
  while (!strategies.empty()) {
    const auto comma = strategies.find(',');
    const auto one = strategies.substr(0, comma);
    strategies = comma == std::string_view::npos ? std::string_view() : strategies.substr(comma + 1);
    if (one == "retainKeys") {
      meta.retain_keys = true;
    } else if (!one.empty()) {
      meta.strategy = std::string(one);
    }
  }
  return meta;
}

}  // namespace

const bj::object* GroupVersionSchema::resolve(const bj::object* schema) const {
  if (!schema) return nullptr;
  if (const auto* all = schema->if_contains("allOf"); all && all->is_array() && !all->get_array().empty()) {
    schema = all->get_array()[0].if_object();
    if (!schema) return nullptr;
  }
  const auto ref = text_member(*schema, "$ref");
  if (ref.empty()) return schema;
  if (!ref.starts_with(kRefPrefix)) return nullptr;
  return object_member(object_member(object_member(doc_.if_object(), "components"), "schemas"),
                       ref.substr(kRefPrefix.size()));
}

PatchSchema GroupVersionSchema::kind(std::string_view group, std::string_view version, std::string_view kind) const {
  const auto* schemas = object_member(object_member(doc_.if_object(), "components"), "schemas");
  if (!schemas) return {};
  for (const auto& entry : *schemas) {
    const auto* schema = entry.value().if_object();
    if (schema && has_gvk(*schema, group, version, kind)) return PatchSchema(this, schema);
  }
  return {};
}

bool GroupVersionSchema::takes_strategic_merge(std::string_view group, std::string_view version,
                                               std::string_view kind) const {
  const auto* paths = object_member(doc_.if_object(), "paths");
  if (!paths) return false;
  for (const auto& entry : *paths) {
    const auto* patch = object_member(entry.value().if_object(), "patch");
    if (!patch || !has_gvk(*patch, group, version, kind)) continue;
    const auto* content = object_member(object_member(patch, "requestBody"), "content");
    return content && content->contains("application/strategic-merge-patch+json");
  }
  return false;
}

const bj::object* PatchSchema::property(std::string_view key) const {
  if (!schema_) return nullptr;
  if (const auto* props = object_member(schema_, "properties"); props && !props->empty()) {
    return object_member(props, key);
  }
  // A map of objects names no properties; its values share one schema.
  return object_member(schema_, "additionalProperties");
}

std::pair<PatchSchema, PatchMeta> PatchSchema::field(std::string_view key) const {
  const auto* f = property(key);
  if (!f) return {};
  return {PatchSchema(doc_, doc_->resolve(f)), meta_of(*f)};
}

std::pair<PatchSchema, PatchMeta> PatchSchema::list(std::string_view key) const {
  const auto* f = property(key);
  if (!f) return {};
  const auto* items = object_member(f, "items");
  return {PatchSchema(doc_, doc_->resolve(items ? items : f)), meta_of(*f)};
}

}  // namespace lumavane::kube::apply
