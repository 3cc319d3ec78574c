#pragma once
// Base64 of the standard alphabet with padding (RFC 4648), the one codec of
// the engine: kubeconfig `*-data` members, basic-auth headers, and the
// binary entries of config maps and secrets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumavane::kube {

std::string base64_encode(std::string_view bytes);

// Only whole padded groups of the alphabet: no white space, no missing
// padding ("abc" fails), padding only at the end.
std::optional<std::string> base64_decode(std::string_view text);

// The decoded length of text that base64_decode accepts, without decoding;
// none when it would refuse the text.
std::optional<std::size_t> base64_decoded_size(std::string_view text);

// For hand-written files: white space (the line breaks of folded text) is
// skipped and missing padding tolerated; anything else outside the alphabet
// fails.
std::optional<std::string> base64_decode_tolerant(std::string_view text);

}  // namespace lumavane::kube
