#pragma once
// The shells a terminal tries, in order.

#include <string>
#include <vector>

namespace lumavane::stream {

// "auto" (or empty) gives the default list; any other shell goes first,
// followed by the defaults that differ from it.
std::vector<std::string> terminal_shell_candidates(const std::string& requested);

}  // namespace lumavane::stream
