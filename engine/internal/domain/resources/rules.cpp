#include "domain/resources/types.hpp"

#include <string_view>

#include "domain/shared/errors.hpp"

namespace lumavane::domain::resources {

namespace {

bool blank(std::string_view s) { return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

}  // namespace

Status ApplyRequest::Validate() const {
  if (blank(YAML)) return shared::Validation("yaml is required");
  return {};
}

Status ValidateTarget(const Ref& ref) {
  if (blank(ref.APIVersion)) return shared::Validation("apiVersion is required");
  if (blank(ref.Kind)) return shared::Validation("kind is required");
  if (blank(ref.Resource)) return shared::Validation("resource is required");
  return {};
}

Status ValidateRef(const Ref& ref) {
  if (auto st = ValidateTarget(ref); !st) return st;
  if (blank(ref.Name)) return shared::Validation("name is required");
  return {};
}

}  // namespace lumavane::domain::resources
