#include <string_view>

#include "domain/gitops/types.hpp"

namespace lumavane::domain::gitops {

std::string Trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(space);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(space) - b + 1));
}

Ref Manifest::Ref() const { return {APIVersion, Kind, "", Name, Namespace}; }

std::string Manifest::IdentityKey() const {
  std::string key = Trim(APIVersion);
  for (std::string_view part : {std::string_view(Kind), std::string_view(Namespace), std::string_view(Name)}) {
    key += '\0';
    key += Trim(part);
  }
  return key;
}

}  // namespace lumavane::domain::gitops
