// Finding kubeconfig files outside the store.

#include <algorithm>
#include <filesystem>
#include <set>

#include "cluster/data_dir.hpp"
#include "cluster/endpoint_rules.hpp"
#include "cluster/manager.hpp"
#include "cluster/search_list.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

DetectSystemConfigsResult Manager::DetectSystemConfigs() const {
  auto dir = getLumavaneDir();

  // The servers of the merged configuration's contexts, read once.
  std::set<std::string> known_servers;
  {
    std::shared_lock lock(mu_);
    const auto& config = rawConfig_.config;
    for (const auto& [name, context] : config.contexts) {
      auto cluster = config.clusters.find(context.cluster);
      if (cluster == config.clusters.end()) continue;
      if (auto s = comparable_server(cluster->second.server); !s.empty()) known_servers.insert(s);
    }
  }

  DetectSystemConfigsResult result;
  std::set<std::string> seen;
  for (const auto& candidate : system_search_list(search_environment_from_process())) {
    auto path = clean_path(candidate);
    if (!seen.insert(path).second) continue;
    // Store files are never offered.
    if (dir && is_inside(path, *dir)) continue;
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
    auto config = kubeconfig::load_file(path);
    if (!config || config->contexts.empty()) continue;

    result.discoveredFiles.push_back(path);
    for (const auto& [name, context] : config->contexts) {
      DetectedContextInfo info;
      info.contextName = name;
      info.clusterName = context.cluster;
      if (auto c = config->clusters.find(context.cluster); c != config->clusters.end()) info.server = c->second.server;
      info.user = context.user;
      info.provider = detectProvider(name, info.clusterName, info.server);
      auto user = config->auth_infos.find(context.user);
      info.authType = detectAuthType(user == config->auth_infos.end() ? nullptr : &user->second);
      info.filePath = path;
      info.fileName = fs::path(path).filename().string();
      auto server = comparable_server(info.server);
      info.isImported = !server.empty() && known_servers.contains(server);
      result.contexts.push_back(std::move(info));
    }
  }
  std::stable_sort(result.contexts.begin(), result.contexts.end(),
                   [](const auto& a, const auto& b) { return a.contextName < b.contextName; });
  return result;
}

}  // namespace lumavane::cluster
