#include <string_view>

#include "domain/gitops/types.hpp"
#include "domain/shared/text.hpp"

namespace lumavane::domain::gitops {

Ref Manifest::Ref() const { return {APIVersion, Kind, "", Name, Namespace}; }

std::string Manifest::IdentityKey() const {
  std::string key = shared::TrimSpace(APIVersion);
  for (std::string_view part : {std::string_view(Kind), std::string_view(Namespace), std::string_view(Name)}) {
    key += '\0';
    key += shared::TrimSpace(part);
  }
  return key;
}

}  // namespace lumavane::domain::gitops
