/*
 * Builds the engine, serves requests until the input ends, and takes everything down again. Setup
 * goes from the runtime over the cluster manager and the stream server to the methods, and then to
 * the watchers that send notifications. The objects are locals that refer to each other, so their
 * order of declaration is also their order of lifetime. At the end the sources of notifications
 * are stopped first, then the runtime is shut down, and only then do the locals go away.
 */
#include "engine.hpp"

#include "action_handlers.hpp"
#include "bootstrap/contexts_module.hpp"
#include "bootstrap/diagnosis_module.hpp"
#include "bootstrap/fleet_module.hpp"
#include "bootstrap/gitops_module.hpp"
#include "bootstrap/module_wiring.hpp"
#include "bootstrap/permissions_module.hpp"
#include "bootstrap/resources_module.hpp"
#include "cluster/live/connection_monitor.hpp"
#include "cluster/live/live_watches.hpp"
#include "cluster/manager.hpp"
#include "cluster/resource_watcher/resource_watcher.hpp"
#include "cluster/resource_watcher_slot.hpp"
#include "cluster_handlers.hpp"
#include "config_access_handlers.hpp"
#include "core_handlers.hpp"
#include "engine_version.hpp"
#include "ipc/server.hpp"
#include "kubeconfig_source.hpp"
#include "kubewatch/watcher.hpp"
#include "live_handlers.hpp"
#include "memory_return.hpp"
#include "networking_handlers.hpp"
#include "notifications.hpp"
#include "runtime.hpp"
#include "signals.hpp"
#include "stream/manager_access/manager_cluster_access.hpp"
#include "stream/stream_server.hpp"
#include "watched_lists.hpp"
#include "workload_handlers.hpp"

namespace lumavane::engine {

namespace {

// Serves until the read loop ends, then lets every request that started
// finish, however long its deadline still runs.
void serve(ipc::Server& server) {
  // An error of the read loop is only logged: requests that have started are still waited for, and
  // run_engine still returns 0.
  if (auto s = server.Run(); !s) server.Log("Engine server stopped: {}", s.error().text());
  server.Wait();
}

}  // namespace

// Returns 1 when the manager cannot be made or methods cannot be registered, and 0 once serving
// has ended. Failures of the stream server or the kubeconfig watcher are only warnings.
int run_engine(const EngineOptions& options) {
  keep_broken_pipe_from_killing();
  tune_allocator();
  // Declared before everything that uses its executors, so it is destroyed after all of them.
  EngineRuntime runtime;
  start_memory_return(runtime.executor());
  auto server = ipc::NewServer(runtime.request_executors());
  server->Log("Lumavane engine {} initializing", engine_version);

  auto manager = cluster::NewManager(options.kubeconfig, runtime.executor());
  if (!manager) {
    server->Log("Fatal: unable to initialize kubeconfig manager: {}", manager.error().text());
    return 1;
  }
  // Empty until the resource watcher exists; the contexts module reads it
  // on every switch.
  cluster::ResourceWatcherSlot watcher_slot;
  // Reads the slot on each call instead of copying its content, so a module registered while the
  // slot is empty still finds the watcher later.
  cluster::ResourceWatcherGetter resource_watcher = [&watcher_slot] { return watcher_slot.get(); };

  // Without streams the engine still serves every method; "handshake" then
  // reports no port.
  auto streams = stream::NewStreamServer(runtime.executor(), stream::manager_cluster_access(**manager));
  // Remembers whether the start succeeded, since only a started stream server is stopped at the
  // end. Port 0 lets the system choose a free loopback port, which the handshake then reports.
  const bool streams_started = [&] {
    auto started = streams->Start("127.0.0.1:0");
    if (!started) server->Log("Warning: streaming server failed to start: {}", started.error().text());
    return started.ok();
  }();

  registerCoreHandlers(*server, *streams);
  diagnostics::Runner diagnosis;
  registerClusterHandlers(*server, **manager, diagnosis);
  registerWorkloadHandlers(*server, **manager);
  registerActionHandlers(*server, **manager);
  if (auto registered = registerNetworkingHandlers(*server, **manager); !registered) {
    server->Log("Fatal: {}", registered.error().text());
    return 1;
  }
  if (auto registered = registerConfigAccessHandlers(*server, **manager); !registered) {
    server->Log("Fatal: {}", registered.error().text());
    return 1;
  }

  // The lambdas refer to locals and run inside RegisterModules. Each is paired with a name so that
  // one message can tell which module failed.
  const std::vector<bootstrap::ModuleWiring> modules{
      {"contexts", [&] { return bootstrap::RegisterContextsModule(*server, manager->get(), resource_watcher); }},
      {"fleet", [&] { return bootstrap::RegisterFleetModule(*server, manager->get()); }},
      {"diagnosis", [&] { return bootstrap::RegisterDiagnosisModule(*server, manager->get()); }},
      {"permissions", [&] { return bootstrap::RegisterPermissionsModule(*server, manager->get()); }},
      {"resources", [&] { return bootstrap::RegisterResourcesModule(*server, manager->get()); }},
      {"gitops", [&] { return bootstrap::RegisterGitOpsModule(*server, manager->get()); }},
  };
  if (auto failure = bootstrap::RegisterModules(modules)) {
    server->Log("Fatal: unable to initialize {} module: {}", failure->module, failure->error.text());
    return 1;
  }

  const NotificationSinks sinks{*server, *streams};
  auto resources = cluster::NewResourceWatcher(**manager, runtime.executor(), pods_changed_notifier(sinks),
                                               warning_event_notifier(sinks), overview_changed_notifier(sinks));
  // From here on the getter given to the contexts module returns a watcher.
  watcher_slot.put(resources);

  // The list screens' watches, and the connection state of each context
  // that reads and watches find out.
  cluster::Manager& mgr = **manager;
  // The list watches take stream clients from the manager, while the connection monitor below
  // takes the ordinary ones. Both share the manager's reachability record.
  cluster::live::LiveDeps live_deps{
      runtime.executor(), [&mgr](const std::string& c) { return mgr.GetStreamClientForContext(c); },
      &mgr.reachability(), params_notifier(sinks, "resources.changed"), params_notifier(sinks, "watch.state")};
  cluster::live::LiveWatches live(std::move(live_deps));
  cluster::live::MonitorDeps monitor_deps{
      runtime.executor(), &mgr.reachability(),
      [&mgr](const std::string& c) -> Result<std::shared_ptr<kube::Client>> {
        auto client = mgr.GetClientForContext(c);
        if (!client) return std::move(client).error();
        return client->client;
      },
      [&mgr, &live](const std::string& c) { return c == mgr.GetCurrentContext() || live.watches(c); }};
  // Declared after the list watches because its dependencies refer to them: it counts a context as
  // in use when it is the current one or has a live watch.
  cluster::live::ConnectionMonitor monitor(std::move(monitor_deps));
  // Hands what reads and watches notice about a context on to the monitor, with the flag that
  // tells doubt from the opposite.
  mgr.reachability().set_evidence_listener(
      [&monitor](const std::string& context, bool doubt) { monitor.evidence(context, doubt); });
  mgr.reachability().set_listener([changed = params_notifier(sinks, "clusters.connectionChanged"),
                                   &mgr](const cluster::watcher::ConnectionState& s) {
    // The client is told of the new state before the context's connections are cut.
    changed(connection_value(s));
    // Nothing goes on waiting on, or is sent again over, a connection to a
    // server that stopped answering.
    if (s.status == cluster::watcher::kOffline) mgr.SeverContext(s.context);
  });
  registerLiveHandlers(*server, mgr, live);
  serveListsFromWatches(*server, mgr, live);
  // The name is empty when no context is current. Nothing is watched then until the contexts
  // module, which has the slot, switches to one.
  if (auto current = (*manager)->GetCurrentContext(); !current.empty()) {
    resources->SwitchContext(CallContext::background(), current);
  }

  // The strand keeps the watcher's handlers from running at the same time, even when several
  // threads serve the executor.
  kubewatch::Watcher kubeconfig_watcher(boost::asio::make_strand(runtime.executor()),
                                        manager_kubeconfig_source(**manager),
                                        contexts_changed_notifier(sinks, **manager));
  const bool kubeconfig_watched = [&] {
    auto started = kubeconfig_watcher.Start();
    if (!started) server->Log("Warning: unable to start kubeconfig watcher: {}", started.error().text());
    return started.ok();
  }();

  // Every method is registered before the first line is read.
  SignalTask signals(*server);
  // Returns only when the input has ended and no request is running, so no handler is using what
  // is stopped below.
  serve(*server);
  if (kubeconfig_watched) kubeconfig_watcher.Stop();
  resources->Stop();
  live.stop();
  monitor.stop();
  if (streams_started) streams->Stop();
  // Watch tasks sleeping between retries and pending debounce timers hold
  // the manager and both senders; nothing may run once those go away, and
  // none of them is waited for.
  runtime.shutdown();
  // The listeners refer to the monitor and the notification sinks, and the monitor is destroyed
  // before the manager that holds them. They are cleared after the shutdown, when no task is left
  // that could be calling one.
  mgr.reachability().set_listener({});
  mgr.reachability().set_evidence_listener({});
  return 0;
}

}  // namespace lumavane::engine
