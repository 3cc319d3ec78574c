#pragma once

#include <string>
#include <string_view>

namespace lumavane::kube {

// Standard base64 with padding, for basic-auth style header values.
std::string base64_encode(std::string_view bytes);

}  // namespace lumavane::kube
