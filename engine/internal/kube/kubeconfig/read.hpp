#pragma once
// Reading kubeconfig files, in YAML or JSON.

#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::kube::kubeconfig {

// Parses kubeconfig text; entries take `origin` as the file they came from.
// An empty text gives an empty configuration. Fails on a syntax error, a
// member of the wrong type, a duplicate name in a list, or a document that
// declares another kind or version. Error texts never hold member values.
Result<Config> parse(std::string_view text, const std::string& origin = {});

// Reads and parses one file; its path becomes the origin of every entry.
Result<Config> load_file(const std::string& path);

}  // namespace lumavane::kube::kubeconfig
