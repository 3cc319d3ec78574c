#pragma once
// Relative paths in a kubeconfig entry (certificate, key and token files, an
// exec plugin's command) mean paths relative to the directory of the file the
// entry came from.

#include <string>

namespace lumavane::kube::kubeconfig {

// `path` resolved against the directory of `origin`; unchanged when it is
// empty or absolute, or when the entry has no origin.
std::string resolve_path(const std::string& origin, const std::string& path);

}  // namespace lumavane::kube::kubeconfig
