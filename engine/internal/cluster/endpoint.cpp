// Repairing the server endpoint of a context.

#include <mutex>

#include "cluster/data_dir.hpp"
#include "cluster/endpoint_rules.hpp"
#include "cluster/manager.hpp"
#include "cluster/names.hpp"
#include "cluster/store_files.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

namespace {

// Points the cluster entry of `context_name` in `config` at `server`; false
// when the context or its cluster entry is missing.
bool repoint(kubeconfig::Config& config, const std::string& context_name, const std::string& server,
             std::optional<bool> insecure) {
  auto context = config.contexts.find(context_name);
  if (context == config.contexts.end()) return false;
  auto cluster = config.clusters.find(context->second.cluster);
  if (cluster == config.clusters.end()) return false;
  cluster->second.server = server;
  apply_insecure_rule(cluster->second, insecure);
  return true;
}

Status write_back(const kubeconfig::Config& config, const std::string& path) {
  if (auto written = write_store_file(config, path); !written) {
    return Error::wrap(written.error(), "failed to write kubeconfig '" + path + "'");
  }
  return {};
}

}  // namespace

void Manager::apply_endpoint_in_memory(const std::string& name, bool exact, const std::string& server,
                                       std::optional<bool> insecure, bool& matched) {
  std::unique_lock lock(mu_);
  auto& config = rawConfig_.config;
  std::vector<std::string> targets;
  if (exact) {
    targets.push_back(name);
  } else {
    for (const auto& [context_name, context] : config.contexts) {
      if (equal_fold(trim(context_name), name)) targets.push_back(context_name);
    }
  }
  for (const auto& target : targets) matched = repoint(config, target, server, insecure) || matched;
  if (matched) drop_clients();
}

Status Manager::UpdateEndpoint(const std::string& requested, const std::string& newServer,
                               std::optional<bool> insecure) {
  const std::string name = trim(requested);
  const std::string typed = trim(newServer);
  if (typed.empty()) return Error("new server URL cannot be empty");
  auto stored = server_url_to_store(typed);
  if (!stored) return stored.error();
  const std::string server = std::move(*stored);
  auto dir = getLumavaneDir();
  if (!dir) return dir.error();
  auto files = list_store_files(*dir, false);
  if (!files) return files.error();

  bool exact;
  {
    std::shared_lock lock(mu_);
    exact = rawConfig_.config.contexts.contains(name);
  }
  // Every store entry that makes up this merged context, so that they
  // still agree on the server at the next merge.
  const auto sources = exact ? store_sources(name, *dir) : std::vector<EntrySource>{};
  bool file_changed = false;
  if (exact) {
    std::lock_guard store(store_mu_);
    for (const auto& source : sources) {
      auto config = kubeconfig::load_file(source.file);
      if (!config || !repoint(*config, source.name, server, insecure)) continue;
      if (auto st = write_back(*config, source.file); !st) return st;
      file_changed = true;
    }
  } else {
    std::lock_guard store(store_mu_);
    for (const auto& path : *files) {
      auto config = kubeconfig::load_file(path);
      if (!config) continue;
      bool changed = false;
      for (const auto& [context_name, context] : config->contexts) {
        if (!equal_fold(trim(context_name), name)) continue;
        // Names are copied: repoint() only touches the cluster map.
        changed = repoint(*config, std::string(context_name), server, insecure) || changed;
      }
      if (!changed) continue;
      if (auto st = write_back(*config, path); !st) return st;
      file_changed = true;
    }
  }

  if (!file_changed) {
    // A context no store file holds (a single file given on the command
    // line): changed in memory until the next reload.
    bool matched = false;
    apply_endpoint_in_memory(name, exact, server, insecure, matched);
    if (!matched) return Error("context '" + name + "' not found");
  }
  if (file_changed) {
    if (auto st = ReloadConfig(); !st) return st;
  }
  InvalidateOverviewCache(name);
  return {};
}

}  // namespace lumavane::cluster
