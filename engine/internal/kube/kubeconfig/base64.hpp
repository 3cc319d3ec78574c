#pragma once
// Base64 of the kubeconfig `*-data` members (standard alphabet, padded),
// through the engine's one codec.

#include <optional>
#include <string>
#include <string_view>

#include "kube/util/base64.hpp"

namespace lumavane::kube::kubeconfig {

inline std::string base64_encode(std::string_view bytes) { return kube::base64_encode(bytes); }
// White space (such as the line breaks of folded text) is skipped and
// missing padding tolerated; anything else outside the alphabet fails.
inline std::optional<std::string> base64_decode(std::string_view text) { return kube::base64_decode_tolerant(text); }

}  // namespace lumavane::kube::kubeconfig
