#include "domain/gitops/apply_check.hpp"

#include "domain/gitops/compare.hpp"
#include "json/same.hpp"
#include "kube/apply/managed_fields.hpp"
#include "kube/apply/three_way.hpp"

namespace lumavane::domain::gitops {

namespace bj = boost::json;

namespace {

constexpr std::string_view kLastApplied = "kubectl.kubernetes.io/last-applied-configuration";

}  // namespace

bj::object AppliedObject(const bj::object& desired, const LiveResource& live) {
  bj::object applied = desired;
  auto& meta_value = applied["metadata"];
  if (!meta_value.is_object()) meta_value = bj::object();
  auto& meta = meta_value.as_object();
  if (live.Namespace.empty()) {
    meta.erase("namespace");
  } else {
    meta["namespace"] = live.Namespace;
  }
  if (auto* annotations = meta.if_contains("annotations"); annotations && annotations->is_object()) {
    annotations->as_object().erase(kLastApplied);
  }
  return applied;
}

std::optional<bj::object> LastApplied(const bj::object& liveObject, bool clusterScoped) {
  auto original = kube::apply::original_configuration(liveObject);
  if (!original.ok() || !original->has_value()) return std::nullopt;
  auto out = std::move(**original);
  if (clusterScoped) {
    if (auto* meta = out.if_contains("metadata"); meta && meta->is_object()) meta->as_object().erase("namespace");
  }
  return out;
}

ApplyCheck CheckApply(const bj::object& applied, const LiveResource& live) {
  ApplyCheck check;
  check.Field = FirstDifference(applied, live.Object);
  check.FieldManager = kube::apply::server_side_applier(live.ManagedFields);
  if (check.FieldManager.empty()) {
    check.Original = LastApplied(live.Object, live.Namespace.empty());
    check.AskServer = !check.Field.empty() ||
                      (check.Original && !json::same(*check.Original, kube::apply::modified_configuration(applied)));
    return check;
  }
  if (check.Field.empty()) {
    if (const auto* owned = kube::apply::applied_fields(live.ManagedFields, check.FieldManager)) {
      check.Field = kube::apply::first_unwritten_field(*owned, applied);
    }
  }
  check.AskServer = !check.Field.empty();
  return check;
}

}  // namespace lumavane::domain::gitops
