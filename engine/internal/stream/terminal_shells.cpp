#include "stream/terminal_shells.hpp"

#include <array>
#include <string_view>

namespace lumavane::stream {

std::vector<std::string> terminal_shell_candidates(const std::string& requested) {
  static constexpr std::array<std::string_view, 5> kDefaults = {"/bin/sh", "/bin/bash", "/bin/ash", "sh", "bash"};
  std::vector<std::string> out;
  const bool automatic = requested.empty() || requested == "auto";
  if (!automatic) out.push_back(requested);
  for (auto shell : kDefaults) {
    if (!automatic && shell == requested) continue;
    out.emplace_back(shell);
  }
  return out;
}

}  // namespace lumavane::stream
