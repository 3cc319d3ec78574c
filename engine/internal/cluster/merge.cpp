#include "cluster/merge.hpp"

#include <filesystem>

#include "cluster/endpoint_rules.hpp"
#include "kube/kubeconfig/paths.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;
using kubeconfig::AuthInfo;
using kubeconfig::Cluster;

namespace {

// Entries are the same when they say the same, wherever they were read:
// relative paths are compared after resolving them against their files.
Cluster comparable(Cluster c) {
  c.certificate_authority = kubeconfig::resolve_path(c.origin, c.certificate_authority);
  c.origin.clear();
  c.raw.clear();
  return c;
}

AuthInfo comparable(AuthInfo u) {
  u.client_certificate = kubeconfig::resolve_path(u.origin, u.client_certificate);
  u.client_key = kubeconfig::resolve_path(u.origin, u.client_key);
  u.token_file = kubeconfig::resolve_path(u.origin, u.token_file);
  if (u.exec && u.exec->command.find('/') != std::string::npos) {
    u.exec->command = kubeconfig::resolve_path(u.origin, u.exec->command);
  }
  if (u.exec) {
    u.exec->raw.clear();
    for (auto& e : u.exec->env) e.raw.clear();
  }
  if (u.auth_provider) u.auth_provider->raw.clear();
  u.origin.clear();
  u.raw.clear();
  return u;
}

bool same_entry(const Cluster& a, const Cluster& b) { return comparable(a) == comparable(b); }
bool same_entry(const AuthInfo& a, const AuthInfo& b) { return comparable(a) == comparable(b); }

// The name under which `entry` joins `entries`: `wanted`, unless a different
// entry holds it; then "wanted-tag", and a number after that while taken.
template <class Entry>
std::string free_name(const std::map<std::string, Entry>& entries, const std::string& wanted, const Entry& entry,
                      const std::string& tag) {
  auto fits = [&](const std::string& name) {
    auto it = entries.find(name);
    return it == entries.end() || same_entry(it->second, entry);
  };
  if (fits(wanted)) return wanted;
  std::string tagged = wanted + "-" + tag;
  if (fits(tagged)) return tagged;
  for (int n = 2;; ++n) {
    std::string numbered = tagged + "-" + std::to_string(n);
    if (fits(numbered)) return numbered;
  }
}

}  // namespace

std::optional<std::string> MergedConfig::merged_name(std::string_view file, std::string_view name) const {
  for (const auto& [merged, list] : sources) {
    if (!list.empty() && list.back().file == file && list.back().name == name) return merged;
  }
  return std::nullopt;
}

std::string MergedConfig::source_file(const std::string& name) const {
  auto it = sources.find(name);
  return it == sources.end() || it->second.empty() ? std::string() : it->second.back().file;
}

std::string merge_tag(std::string_view path) {
  std::string base = fs::path(std::string(path)).filename().string();
  if (auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  auto first = base.find('_');
  if (first == std::string::npos) return base;
  if (base.find('_', first + 1) == std::string::npos) return base;  // two parts
  return base.substr(0, first);
}

MergedConfig merge_store_files(const std::vector<StoreFile>& files) {
  MergedConfig out;
  auto& merged = out.config;
  for (const auto& file : files) {
    const auto& cfg = file.config;
    const std::string tag = merge_tag(file.path);
    std::map<std::string, std::string> renamed;  // file's context name -> merged name
    for (const auto& [file_context_name, entry] : cfg.contexts) {
      auto file_cluster = cfg.clusters.find(entry.cluster);
      auto file_user = cfg.auth_infos.find(entry.user);
      const Cluster* cluster = file_cluster == cfg.clusters.end() ? nullptr : &file_cluster->second;
      const AuthInfo* user = file_user == cfg.auth_infos.end() ? nullptr : &file_user->second;

      std::string context_name = file_context_name;
      std::string cluster_name = entry.cluster;
      std::string user_name = entry.user;
      if (auto existing = merged.contexts.find(context_name); existing != merged.contexts.end()) {
        std::string new_server = comparable_server(cluster ? cluster->server : "");
        auto old_cluster = merged.clusters.find(existing->second.cluster);
        std::string old_server =
            comparable_server(old_cluster == merged.clusters.end() ? "" : old_cluster->second.server);
        if (!new_server.empty() && new_server != old_server) {
          context_name = file_context_name + " (" + tag + ")";
          cluster_name = entry.cluster + "-" + tag;
          user_name = entry.user + "-" + tag;
        }
      }
      if (cluster) {
        cluster_name = free_name(merged.clusters, cluster_name, *cluster, tag);
        merged.clusters[cluster_name] = *cluster;
      }
      if (user) {
        user_name = free_name(merged.auth_infos, user_name, *user, tag);
        merged.auth_infos[user_name] = *user;
      }
      auto copy = entry;
      copy.cluster = cluster_name;
      copy.user = user_name;
      merged.contexts[context_name] = std::move(copy);
      out.sources[context_name].push_back({file.path, file_context_name});
      renamed[file_context_name] = context_name;
    }
    if (merged.current_context.empty() && !cfg.current_context.empty()) {
      // The file's own context under the name the merge gave it, which a clash
      // may have changed; otherwise any merged context of that name.
      if (auto it = renamed.find(cfg.current_context); it != renamed.end()) {
        merged.current_context = it->second;
      } else if (merged.contexts.contains(cfg.current_context)) {
        merged.current_context = cfg.current_context;
      }
    }
  }
  if (merged.current_context.empty() && !merged.contexts.empty()) {
    merged.current_context = merged.contexts.begin()->first;
  }
  return out;
}

}  // namespace lumavane::cluster
