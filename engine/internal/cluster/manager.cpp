#include "cluster/manager.hpp"

#include <algorithm>

#include "cluster/data_dir.hpp"
#include "errors/excerpt.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

Manager::Manager(std::string configPath, boost::asio::any_io_executor executor)
    : configPath_(std::move(configPath)), executor_(std::move(executor)) {}

Result<std::unique_ptr<Manager>> NewManager(std::string configPath, boost::asio::any_io_executor executor) {
  auto manager = std::make_unique<Manager>(std::move(configPath), std::move(executor));
  (void)manager->ReloadConfig();
  return manager;
}

bool Manager::admit_change(std::uint64_t change) {
  if (change < applied_change_) return false;
  applied_change_ = change;
  return true;
}

void Manager::drop_clients() {
  ++clients_generation_;
  clientsets_.clear();
  restConfigs_.clear();
  streamClients_.clear();
  watcherClients_.clear();
}

std::string Manager::resolve(const std::string& name) const { return name.empty() ? currentContext_ : name; }

Status Manager::ReloadConfig() {
  // The files are read without the lock, so readers never wait for disk.
  const auto change = begin_change();
  std::vector<StoreFile> files;
  for (const auto& path : discoverConfigFiles(configPath_)) {
    auto config = kubeconfig::load_file(path);
    if (!config) continue;  // not a kubeconfig: skipped without a message
    files.push_back({path, std::move(*config)});
  }
  auto merged = merge_store_files(files);

  std::unique_lock lock(mu_);
  if (!admit_change(change)) return {};
  rawConfig_ = std::move(merged);
  if (currentContext_.empty() || !rawConfig_.config.contexts.contains(currentContext_)) {
    currentContext_ = rawConfig_.config.current_context;
  }
  drop_clients();
  return {};
}

std::string Manager::GetConfigPath() const {
  std::shared_lock lock(mu_);
  return configPath_;
}

ListContextsResult Manager::ListContexts() const {
  std::shared_lock lock(mu_);
  ListContextsResult result;
  result.currentContext = currentContext_;
  result.configPath = configPath_;
  const auto& config = rawConfig_.config;
  result.contexts.reserve(config.contexts.size());
  // The map keeps the names in ascending byte order.
  for (const auto& [name, context] : config.contexts) {
    result.contexts.push_back(summarize_context(config, name, context, name == currentContext_));
    result.contexts.back().configPath = rawConfig_.source_file(name);
  }
  return result;
}

std::string Manager::GetCurrentContext() const {
  std::shared_lock lock(mu_);
  return currentContext_;
}

Status Manager::CheckContext(const std::string& name) const {
  std::shared_lock lock(mu_);
  const auto resolved = resolve(name);
  if (rawConfig_.config.contexts.contains(resolved)) return {};
  return Error("context '" + excerpt(resolved) + "' does not exist in kubeconfig");
}

Result<SwitchContextResult> Manager::SwitchContext(const std::string& name) {
  std::unique_lock lock(mu_);
  const auto& config = rawConfig_.config;
  auto it = config.contexts.find(name);
  if (it == config.contexts.end()) return Error("context '" + name + "' does not exist in kubeconfig");
  currentContext_ = name;
  auto summary = summarize_context(config, name, it->second, true);
  summary.configPath = rawConfig_.source_file(name);
  return SwitchContextResult{name, std::move(summary), "ready"};
}

std::string Manager::GetContextNamespace(const std::string& name) const {
  std::shared_lock lock(mu_);
  const auto& contexts = rawConfig_.config.contexts;
  auto it = contexts.find(resolve(name));
  if (it == contexts.end() || it->second.ns.empty()) return "default";
  return it->second.ns;
}

std::optional<kubeconfig::AuthInfo> Manager::GetAuthInfoForContext(const std::string& name) const {
  std::shared_lock lock(mu_);
  const auto& config = rawConfig_.config;
  auto context = config.contexts.find(name);
  if (context == config.contexts.end()) return std::nullopt;
  auto user = config.auth_infos.find(context->second.user);
  if (user == config.auth_infos.end()) return std::nullopt;
  return user->second;
}

std::vector<EntrySource> Manager::store_sources(const std::string& name, const std::string& dir) const {
  std::shared_lock lock(mu_);
  std::vector<EntrySource> found;
  auto it = rawConfig_.sources.find(name);
  if (it == rawConfig_.sources.end()) return found;
  for (const auto& source : it->second) {
    if (is_inside(source.file, dir)) found.push_back(source);
  }
  return found;
}

std::optional<std::string> Manager::merged_name(const std::string& file, const std::string& name) const {
  std::shared_lock lock(mu_);
  return rawConfig_.merged_name(file, name);
}

std::int64_t Manager::context_count() const {
  std::shared_lock lock(mu_);
  return static_cast<std::int64_t>(rawConfig_.config.contexts.size());
}

}  // namespace lumavane::cluster
