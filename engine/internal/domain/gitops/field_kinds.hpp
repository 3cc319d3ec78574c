#pragma once
// What a field holds by where it sits in an object, for the fields whose
// live form the API server rewrites: resource quantities are stored in
// canonical text ("0.5" reads back "500m", "1024Mi" reads "1Gi").

#include <span>
#include <string_view>

namespace lumavane::domain::gitops {

enum class FieldKind { plain, quantity };

// `keys`: the map keys from the object's root down to the field, list
// positions left out ("spec", "containers", "resources", "limits", "cpu").
FieldKind fieldKind(std::span<const std::string_view> keys);

}  // namespace lumavane::domain::gitops
