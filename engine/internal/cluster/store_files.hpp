#pragma once
// Writing into the store directory. Callers hold the manager's store lock,
// so the name chosen here stays free until the file is written.

#include <string>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

// "<dir>/<stem>.kubeconfig", or "<dir>/<stem>-<n>.kubeconfig" with the
// smallest n from 2 on when that name is taken.
std::string unused_store_path(const std::string& dir, const std::string& stem);

// Writes `config` through a temporary file and a rename (owner-only mode).
Status write_store_file(const kubeconfig::Config& config, const std::string& path);

// Loads a kubeconfig file; a directory is refused, not read as empty text.
Result<kubeconfig::Config> load_kubeconfig_file(const std::string& path);

// Removes `path`; a file that is already gone counts as removed.
Status remove_store_file(const std::string& path);

}  // namespace lumavane::cluster
