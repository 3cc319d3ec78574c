#pragma once
// Text rules the operations modules share.

#include <string>
#include <string_view>

namespace lumavane::shared {

// `text` without the ASCII white space around it.
std::string TrimSpace(std::string_view text);

}  // namespace lumavane::shared
