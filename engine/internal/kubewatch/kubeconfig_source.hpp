#pragma once
// What the kubeconfig watcher needs of the cluster manager.

#include <filesystem>
#include <optional>

#include "errors/result.hpp"

namespace lumavane::kubewatch {

class KubeconfigSource {
 public:
  virtual ~KubeconfigSource() = default;
  // The kubeconfig file named by the engine's option, if any.
  virtual std::optional<std::filesystem::path> config_path() const = 0;
  // The engine's data directory, created when missing.
  virtual Result<std::filesystem::path> data_dir() const = 0;
  // Re-reads the merged configuration.
  virtual Status reload() = 0;
};

}  // namespace lumavane::kubewatch
