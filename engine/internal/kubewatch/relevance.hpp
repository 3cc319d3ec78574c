#pragma once
// Which file events in the watched directory should reload the kubeconfig.

#include <optional>
#include <string>
#include <string_view>

namespace lumavane::kubewatch {

// With a watched name only that exact file counts. In the data directory
// "config" and *.yaml / *.yml count unless they are backups; the engine's own
// *.kubeconfig files do not, since the engine reloads after writing them.
bool is_relevant(std::string_view base_name, const std::optional<std::string>& watched_name);

}  // namespace lumavane::kubewatch
