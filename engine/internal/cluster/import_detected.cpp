// Importing contexts picked from detected kubeconfig files, one store file
// per context.

#include <chrono>
#include <mutex>

#include "calls/blocking.hpp"
#include "cluster/absolute_paths.hpp"
#include "cluster/data_dir.hpp"
#include "cluster/endpoint_rules.hpp"
#include "cluster/manager.hpp"
#include "cluster/names.hpp"
#include "cluster/probe.hpp"
#include "cluster/store_files.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds probe_limit = 1500ms;

std::int64_t unix_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Prepared {
  std::size_t index;
  std::string name;  // the context's name in the new store file
  kubeconfig::Config config;
  bool file_current;  // its file names it current-context
};

// Drops the context `name` from every store file but `keep`: the copy just
// written replaces them. Failures leave the older copy in place.
void drop_older_copies(const std::string& dir, const std::string& name, const std::string& keep) {
  auto files = list_store_files(dir, false);
  if (!files) return;
  for (const auto& path : *files) {
    if (path == keep) continue;
    auto config = kubeconfig::load_file(path);
    if (!config || config->contexts.erase(name) == 0) continue;
    if (config->contexts.empty()) {
      (void)remove_store_file(path);
    } else {
      (void)write_store_file(*config, path);
    }
  }
}

}  // namespace

// What the file work of an import of detected contexts leaves for the rest.
struct Manager::DetectedImport {
  ImportKubeconfigResult result;
  std::string current;  // the current context after the reload, empty where none was before
  // The merged name of the context to make current: the first imported one
  // its file names current-context, else the first imported.
  std::string first;
  std::string first_server;  // its server
};

Result<Manager::DetectedImport> Manager::import_detected_files(const ImportDetectedContextsParams& params) {
  if (params.contexts.empty()) return Error("no contexts specified for import");
  if (auto refused = refuse_import_in_single_file_mode(); !refused) return std::move(refused).error();
  auto dir = getLumavaneDir();
  if (!dir) return Error::wrap(dir.error(), "cannot resolve Lumavane data directory");
  const auto nanos = unix_nanoseconds();
  std::string current_before;
  {
    std::shared_lock lock(mu_);
    current_before = currentContext_;
  }

  std::vector<Prepared> prepared;
  std::vector<FailedImportItem> refused_items;
  for (std::size_t i = 0; i < params.contexts.size(); ++i) {
    const auto& item = params.contexts[i];
    if (trim(item.filePath).empty() || trim(item.contextName).empty()) continue;
    auto file = load_kubeconfig_file(item.filePath);
    if (!file) continue;
    auto context = file->contexts.find(item.contextName);
    if (context == file->contexts.end()) continue;
    const std::string tag = detected_import_tag(item.filePath);
    auto file_cluster = file->clusters.find(context->second.cluster);
    auto file_user = file->auth_infos.find(context->second.user);
    const std::string file_server =
        comparable_server(file_cluster == file->clusters.end() ? "" : file_cluster->second.server);

    bool clash = false;
    {
      std::shared_lock lock(mu_);
      const auto& merged = rawConfig_.config;
      if (auto existing = merged.contexts.find(item.contextName); existing != merged.contexts.end()) {
        if (auto c = merged.clusters.find(existing->second.cluster); c != merged.clusters.end()) {
          auto old_server = comparable_server(c->second.server);
          clash = !old_server.empty() && old_server != file_server;
        }
      }
    }
    for (const auto& p : prepared) clash = clash || p.name == item.contextName;

    std::string name = item.contextName;
    std::string cluster_name = context->second.cluster;
    std::string user_name = context->second.user;
    if (clash) {
      name = item.contextName + " (" + tag + ")";
      cluster_name += "-" + tag;
      user_name += "-" + tag;
    }

    kubeconfig::Config copy;
    auto entry = context->second;
    entry.cluster = cluster_name;
    entry.user = user_name;
    copy.contexts[name] = std::move(entry);
    if (file_cluster != file->clusters.end()) {
      auto cluster = file_cluster->second;
      if (auto server = trim(item.overrideServer); !server.empty()) {
        // The rule of an endpoint repair, so that what is stored here a
        // repair would store too.
        auto stored = override_server_to_store(server);
        if (!stored) {
          refused_items.push_back({item.contextName, stored.error().text()});
          continue;
        }
        cluster.server = std::move(*stored);
      }
      if (item.insecure.value_or(false)) apply_insecure_rule(cluster, true);
      make_paths_absolute(cluster);
      copy.clusters[cluster_name] = std::move(cluster);
    }
    if (file_user != file->auth_infos.end()) {
      auto user = file_user->second;
      make_paths_absolute(user);
      copy.auth_infos[user_name] = std::move(user);
    }
    copy.current_context = name;
    const bool file_current = file->current_context == item.contextName;
    prepared.push_back({i, std::move(name), std::move(copy), file_current});
  }

  DetectedImport out;
  auto& result = out.result;
  result.failedItems = std::move(refused_items);
  std::string first_path;
  std::string first_written;
  bool first_is_file_current = false;
  {
    std::lock_guard store(store_mu_);
    for (const auto& p : prepared) {
      auto path = unused_store_path(
          *dir, sanitizeConfigName(p.name) + "_" + std::to_string(nanos) + "_" + std::to_string(p.index));
      // The new copy is in place before any older one goes.
      if (auto written = write_store_file(p.config, path); !written) {
        result.failedItems.push_back({p.name, written.error().text()});
        continue;
      }
      drop_older_copies(*dir, p.name, path);
      if (first_path.empty() || (p.file_current && !first_is_file_current)) {
        first_path = path;
        first_written = p.name;
        first_is_file_current = p.file_current;
      }
      result.importedContexts.push_back(p.name);
      result.savedPath = path;
    }
  }
  if (result.importedContexts.empty()) {
    // A refused server is the one reason worth naming.
    if (!result.failedItems.empty()) {
      return Error("failed to import any of the selected contexts: " + result.failedItems.front().error);
    }
    return Error("failed to import any of the selected contexts");
  }
  (void)ReloadConfig();

  auto& current = out.current;
  auto& first = out.first;
  auto& first_server = out.first_server;
  {
    std::shared_lock lock(mu_);
    // Where nothing was current, the reload takes the first store file's
    // context, which nobody chose: the imported one is taken instead.
    current = current_before.empty() ? std::string() : currentContext_;
    first = rawConfig_.merged_name(first_path, first_written).value_or(first_written);
    const auto& merged = rawConfig_.config;
    if (auto c = merged.contexts.find(first); c != merged.contexts.end()) {
      if (auto cl = merged.clusters.find(c->second.cluster); cl != merged.clusters.end())
        first_server = cl->second.server;
    }
  }
  return out;
}

asio::awaitable<Result<ImportKubeconfigResult>> Manager::async_ImportDetectedContexts(
    CallContext ctx, ImportDetectedContextsParams params) {
  std::function<Result<DetectedImport>()> work = [this, params = std::move(params)] {
    return import_detected_files(params);
  };
  auto imported = co_await async_run_blocking(ctx, std::move(work));
  if (!imported) co_return std::move(imported).error();
  auto& [result, current, first, first_server] = *imported;
  // Only a server that answers becomes current over an existing choice.
  bool take_first = current.empty();
  if (!take_first && !first_server.empty()) take_first = co_await async_probeEndpoint(first_server, probe_limit);
  if (take_first) {
    (void)SwitchContext(first);
    result.activeContext = first;
  } else {
    result.activeContext = current;
  }
  result.totalContexts = context_count();
  co_return result;
}

}  // namespace lumavane::cluster
