#pragma once
// The engine's one owner of cluster access: the merged kubeconfig of the
// store (or of the one file named on the command line), the current context,
// and the API clients of each context.
//
// Locking: `mu_` guards the merged configuration, the current context and
// the client caches. Readers and the client look-up take it shared, changes
// and the storing of a new client exclusively; a client is built without
// it, from a copy of its context's entries. It is never
// held across a suspension point nor together with another lock. `store_mu_`
// serialises the writers of the store directory; it is released before any
// of them takes `mu_`. Later parts of the engine add their own state here
// (the overview cache, the port-forward table), each under a lock of its own.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/all_pods.hpp"
#include "cluster/context_summary.hpp"
#include "cluster/detect_records.hpp"
#include "cluster/import_records.hpp"
#include "cluster/merge.hpp"
#include "cluster/overview_cache.hpp"
#include "cluster/port_forward_table.hpp"
#include "cluster/watcher/pod_versions.hpp"
#include "cluster/watcher/reachability.hpp"
#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"
#include "kube/rest/client.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

// A context's API client and the configuration it was built from.
struct ContextClient {
  std::shared_ptr<kube::Client> client;
  kube::TransportConfig config;
  std::string context;  // the context's name ("" asked for the current one)
};

class Manager {
 public:
  // `configPath`: the file named on the command line, "" for the store.
  // Clients are built on `executor`.
  Manager(std::string configPath, boost::asio::any_io_executor executor);
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Loading (manager.cpp).
  // Rebuilds the merged configuration from the files; never fails. The
  // current context stays while the new configuration still has it.
  Status ReloadConfig();
  std::string GetConfigPath() const;

  // Contexts (manager.cpp). An empty name stands for the current context.
  ListContextsResult ListContexts() const;
  std::string GetCurrentContext() const;
  // Fails with the kubeconfig's words when no context has this name; an
  // empty name is the current one.
  Status CheckContext(const std::string& name) const;
  // In memory only; the name must match exactly.
  Result<SwitchContextResult> SwitchContext(const std::string& name);
  std::string GetContextNamespace(const std::string& name) const;
  std::optional<kubeconfig::AuthInfo> GetAuthInfoForContext(const std::string& name) const;
  // The same text for contexts that reach the same cluster: its API server
  // address and certificate authority (cluster_identity.cpp); "" when the
  // context or its cluster entry is missing.
  std::string ClusterIdentity(const std::string& name) const;

  // Clients (clients.cpp). Built on first use and kept until the next
  // reload, clearing or in-memory endpoint change.
  // The client whose every request ends after 10 s, body included.
  Result<ContextClient> GetClientForContext(const std::string& name);
  // The client without that limit, for watches, followed logs and exec.
  Result<std::shared_ptr<kube::Client>> GetStreamClientForContext(const std::string& name);
  // The context's server stopped answering: both clients close their idle
  // connections and end what they have in flight.
  void SeverContext(const std::string& name);
  // Another such client, for the engine's own pod and warning-event
  // watches: its rate limit is its own, so they never wait behind the
  // list screens' watches.
  Result<std::shared_ptr<kube::Client>> GetWatcherClientForContext(const std::string& name);
  // Every namespace name, sorted; read 200 at a time.
  boost::asio::awaitable<Result<std::vector<std::string>>> async_ListNamespaces(CallContext ctx, std::string name);

  // Store writers (import.cpp, remove.cpp, endpoint.cpp). They work on the
  // data directory, also when a single file is in use.
  Result<ImportKubeconfigResult> ImportKubeconfig(const ImportKubeconfigParams& params);
  Status DeleteContext(const std::string& name);
  Status ClearAllContexts();
  Status UpdateEndpoint(const std::string& name, const std::string& newServer, std::optional<bool> insecure);

  // Kubeconfig files outside the store (detect.cpp, import_detected.cpp).
  DetectSystemConfigsResult DetectSystemConfigs() const;
  // The file work runs on the blocking pool, under `ctx`.
  boost::asio::awaitable<Result<ImportKubeconfigResult>> async_ImportDetectedContexts(
      CallContext ctx, ImportDetectedContextsParams params);

  // The cluster overview (overview_fetch.cpp): fresh for 2.5 s, one fetch per
  // context and namespace at a time, the last good one when the cluster
  // fails. Only the first namespace is used.
  boost::asio::awaitable<Result<OverviewPtr>> async_GetClusterOverview(CallContext ctx, std::string name,
                                                                       std::vector<std::string> namespaces);
  // "" drops every context's overviews.
  void InvalidateOverviewCache(const std::string& name);
  // Every pod of every namespace of the context, one read shared by the
  // overview, the page's pod list and the pod watch's start (all_pods.hpp).
  boost::asio::awaitable<Result<PodsReadPtr>> async_all_pods(CallContext ctx, std::string name,
                                                             AllPodReads::Reader who);
  AllPodReads& all_pod_reads() { return allPods_; }
  // The pod versions the page holds per context (lists and pod changes sent).
  watcher::PodVersions& pod_versions() { return podVersions_; }
  // Whether each context's server can be reached, as reads and watches find.
  watcher::Reachability& reachability() { return *reachability_; }

  // The port-forward sessions (cluster/portforward) and the executor their
  // tasks run on.
  PortForwardTable& port_forwards() { return forwards_; }
  const boost::asio::any_io_executor& executor() const { return executor_; }

 private:
  // Every change of the merged configuration takes a number before it reads
  // anything; one that finishes after a later-numbered change is dropped,
  // so an older read of the files never replaces a newer one.
  std::uint64_t begin_change() { return ++next_change_; }
  // Under `mu_` held exclusively: false when a later change was applied.
  bool admit_change(std::uint64_t change);
  void drop_clients();  // under `mu_` held exclusively
  // The stream client of `clients` for the context, built on first use.
  Result<std::shared_ptr<kube::Client>> stream_client(
      const std::string& requested, std::map<std::string, std::shared_ptr<kube::Client>> Manager::*clients);
  std::string resolve(const std::string& name) const;                      // under `mu_`
  kubeconfig::Config context_slice_locked(const std::string& name) const;  // under `mu_`

  // The store files the merged context `name` came from (empty when it is
  // not a merged context or came from no store file).
  std::vector<EntrySource> store_sources(const std::string& name, const std::string& dir) const;
  std::optional<std::string> merged_name(const std::string& file, const std::string& name) const;
  std::int64_t context_count() const;
  // An engine on one kubeconfig file never reads the store: an import there
  // would answer a context no call could use.
  Status refuse_import_in_single_file_mode() const;
  struct DetectedImport;
  Result<DetectedImport> import_detected_files(const ImportDetectedContextsParams& params);
  void apply_endpoint_in_memory(const std::string& name, bool exact, const std::string& server,
                                std::optional<bool> insecure, bool& matched);

  watcher::PodVersions podVersions_;
  // Shared with the clients' observers: a read the manager's end cancels
  // may still be answered after it.
  std::shared_ptr<watcher::Reachability> reachability_ = std::make_shared<watcher::Reachability>();
  mutable std::shared_mutex mu_;
  const std::string configPath_;
  MergedConfig rawConfig_;
  std::string currentContext_;
  std::map<std::string, std::shared_ptr<kube::Client>> clientsets_;
  std::map<std::string, kube::TransportConfig> restConfigs_;
  std::map<std::string, std::shared_ptr<kube::Client>> streamClients_;
  std::map<std::string, std::shared_ptr<kube::Client>> watcherClients_;
  // Counts the droppings of the client caches: a client built from entries
  // read before one is not stored.
  std::uint64_t clients_generation_ = 0;  // under `mu_`
  std::uint64_t applied_change_ = 0;      // under `mu_`
  std::atomic<std::uint64_t> next_change_{0};

  std::mutex store_mu_;
  boost::asio::any_io_executor executor_;

  boost::asio::awaitable<Result<OverviewPtr>> fetchClusterOverviewRaw(CallContext ctx, std::string name, std::string ns,
                                                                      std::string key);
  boost::asio::awaitable<summary::OverviewData> fetchOverviewData(CallContext ctx, std::shared_ptr<kube::Client> client,
                                                                  std::string ns, std::string context);
  OverviewCache overview_;  // under locks of its own
  AllPodReads allPods_{executor_};
  PortForwardTable forwards_;
};

// The one `Manager` of the engine, loaded. Never fails today; the result
// leaves the start-up room for a failure.
Result<std::unique_ptr<Manager>> NewManager(std::string configPath, boost::asio::any_io_executor executor);

}  // namespace lumavane::cluster
