/*
 * Adapts the cluster manager to the interface through which the kubeconfig watcher asks for paths
 * and reloads. Each call goes through to the manager or the data directory lookup, with no copy
 * kept, so a changed config path is seen at the next call.
 */
#include "kubeconfig_source.hpp"

#include "cluster/data_dir.hpp"
#include "cluster/manager.hpp"

namespace lumavane::engine {

namespace {

class ManagerKubeconfigSource final : public kubewatch::KubeconfigSource {
 public:
  explicit ManagerKubeconfigSource(cluster::Manager& manager) : manager_(manager) {}

  std::optional<std::filesystem::path> config_path() const override {
    auto path = manager_.GetConfigPath();
    // The manager's empty path means no config file; callers get nullopt instead of an empty path.
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
  }
  Result<std::filesystem::path> data_dir() const override {
    auto dir = cluster::getLumavaneDir();
    if (!dir) return dir.error();
    return std::filesystem::path(*dir);
  }
  Status reload() override { return manager_.ReloadConfig(); }

 private:
  cluster::Manager& manager_;
};

}  // namespace

std::shared_ptr<kubewatch::KubeconfigSource> manager_kubeconfig_source(cluster::Manager& manager) {
  return std::make_shared<ManagerKubeconfigSource>(manager);
}

}  // namespace lumavane::engine
