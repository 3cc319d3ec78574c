#pragma once
// Inline scripts of an HTML page and their content-security-policy hashes.

#include <string>
#include <string_view>
#include <vector>

namespace lumavane::tools {

// Bodies of the <script> elements without a src attribute, in document order.
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-" + Base64 of the SHA-256 digest + "'".
std::string csp_hash_source(std::string_view script);

}  // namespace lumavane::tools
