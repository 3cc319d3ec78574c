#pragma once
// Base64 of the kubeconfig `*-data` members (standard alphabet, padded).

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::kube::kubeconfig {

std::string base64_encode(std::string_view bytes);
// White space (such as the line breaks of folded text) is skipped and
// missing padding tolerated; anything else outside the alphabet fails.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lumavane::kube::kubeconfig
