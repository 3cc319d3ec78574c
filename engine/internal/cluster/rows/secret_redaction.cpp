#include "cluster/rows/secret_redaction.hpp"

#include <boost/json/object.hpp>

namespace lumavane::cluster::rows {

namespace bj = boost::json;

namespace {

std::string_view text_at(const bj::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

void redact_map(bj::object& o, std::string_view member) {
  auto* map = o.if_contains(member);
  if (!map) return;
  if (auto* values = map->if_object()) {
    for (auto& kv : *values) kv.value() = redacted_value;
  } else if (!map->is_null()) {
    // Not a map of values, but it may still hold one.
    *map = redacted_value;
  }
}

}  // namespace

bool is_secret(const bj::value& object) {
  const auto* o = object.if_object();
  return o && text_at(*o, "kind") == "Secret" && text_at(*o, "apiVersion") == "v1";
}

void redact_secret(bj::value& object) {
  if (is_secret(object)) redact_secret_values(object);
}

void redact_secret_values(bj::value& secret) {
  auto* o = secret.if_object();
  if (!o) return;
  redact_map(*o, "data");
  redact_map(*o, "stringData");
  auto* meta = o->if_contains("metadata");
  auto* annotations = meta && meta->is_object() ? meta->get_object().if_contains("annotations") : nullptr;
  if (auto* a = annotations ? annotations->if_object() : nullptr) {
    if (auto* copy = a->if_contains(last_applied_annotation)) *copy = redacted_value;
  }
}

}  // namespace lumavane::cluster::rows
