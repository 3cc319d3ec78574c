#pragma once
// Properties of the engine's readers of URLs that come from outside: a
// kubeconfig's server, a proxy URL, an endpoint the user types, and the
// addresses the reachability probes connect to.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavane::fuzz {

struct UrlEntry {
  std::string_view name;
  // Gives the first violation found for `text`, or none.
  std::optional<std::string> (*check)(std::string_view text);
};

// Every reader, by the name its fuzz target and its seed folder carry.
const std::vector<UrlEntry>& url_entries();

}  // namespace lumavane::fuzz
