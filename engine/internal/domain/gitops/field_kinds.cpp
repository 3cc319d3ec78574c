#include "domain/gitops/field_kinds.hpp"

#include <algorithm>
#include <initializer_list>

namespace lumavane::domain::gitops {

namespace {

bool oneOf(std::string_view key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

bool isQuantity(std::string_view key, std::string_view parent, std::string_view grandparent) {
  // Requests and limits of containers, pods and claims; a pod's overhead; a
  // runtime class's fixed overhead; a quota's hard limits; a volume's
  // capacity; an emptyDir's size; a limit range's bounds; a metric target.
  if (oneOf(parent, {"requests", "limits"}) && grandparent == "resources") return true;
  if (oneOf(parent, {"overhead", "podFixed", "hard"})) return true;
  if (parent == "capacity" && grandparent == "spec") return true;
  if (key == "sizeLimit") return true;
  if (oneOf(parent, {"max", "min", "default", "defaultRequest", "maxLimitRequestRatio"}) && grandparent == "limits")
    return true;
  return oneOf(key, {"averageValue", "value"}) && parent == "target";
}

}  // namespace

FieldKind fieldKind(std::span<const std::string_view> keys) {
  if (keys.empty()) return FieldKind::plain;
  const auto n = keys.size();
  const auto key = keys[n - 1];
  const auto parent = n >= 2 ? keys[n - 2] : std::string_view();
  const auto grandparent = n >= 3 ? keys[n - 3] : std::string_view();
  return isQuantity(key, parent, grandparent) ? FieldKind::quantity : FieldKind::plain;
}

}  // namespace lumavane::domain::gitops
