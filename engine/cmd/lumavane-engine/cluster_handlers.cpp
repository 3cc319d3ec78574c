/*
 * Serves the "clusters." methods: importing, detecting, editing and removing the contexts of the
 * kubeconfig store, and two status methods that are only forwarded. A store method that takes
 * params decodes them strictly, then the manager's work runs under a 20 second limit, and its
 * outcome is logged and answered. None of the store methods goes through read_params, so an empty
 * context name is never replaced by the current one. The handlers hold references to the server,
 * the manager and the runner, which must all outlive them.
 */
#include "cluster_handlers.hpp"

#include <optional>

#include <boost/json/object.hpp>

#include "builtin_method.hpp"
#include "calls/blocking.hpp"
#include "cluster_status_handlers.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
namespace bj = boost::json;
using ipc::HandlerReply;

namespace {

struct UpdateEndpointParams {
  std::string contextName;
  std::string newServer;
  // Has three states: true, false and not given. The last is handed to UpdateEndpoint as an empty
  // optional, so it stays distinct from false.
  std::optional<bool> insecure;
  template <class V>
  static void members(V& v, UpdateEndpointParams& p) {
    v("contextName", p.contextName);
    v("newServer", p.newServer);
    v("insecure", p.insecure);
  }
  template <class C>
  static void checks(C& c, const UpdateEndpointParams& p) {
    // An edit has to name its target; an empty name is refused here and does not fall back to the
    // current context.
    c.required("contextName", p.contextName);
    c.required("newServer", p.newServer);
  }
};

// The store's removal names its context; the current one is not implied.
struct DeleteContextParams {
  std::string contextName;
  template <class V>
  static void members(V& v, DeleteContextParams& p) {
    v("contextName", p.contextName);
  }
  template <class C>
  static void checks(C& c, const DeleteContextParams& p) {
    c.required("contextName", p.contextName);
  }
};

HandlerReply internal(std::string message) {
  return HandlerReply::with_error({ipc::codes::internal_error, std::move(message)});
}
HandlerReply success() { return HandlerReply::with_result(bj::object{{"success", true}}); }

// The store methods read and write files: that work runs on the blocking
// pool, never on a request thread, and the method answers within this.
constexpr auto kStoreWorkLimit = std::chrono::seconds(20);
// Called anew for each request, so the 20 seconds count from that request's own work. A context
// kept and shared would expire for every later call.
CallContext store_deadline() { return CallContext::with_timeout(kStoreWorkLimit); }

// The failure of store work: the worker's own text, or the deadline's.
HandlerReply store_failure(const Error& e, std::string_view prefix = {}) {
  // A cancelled call goes out as TIMEOUT too, not only one that ran out of time; everything else
  // becomes an internal error. The prefix is joined on as it is, so unlike the one given to
  // failure() it must bring its own ": ".
  if (is_deadline_or_cancel(e)) {
    return HandlerReply::with_error({std::string("TIMEOUT"), std::string(prefix) + e.text()});
  }
  return internal(std::string(prefix) + e.text());
}

// Items read but not written are named in the log as well as the result.
void log_failed_items(ipc::Server& server, const cluster::ImportKubeconfigResult& r) {
  // An import with failed items still counts as a success for the caller, so these lines come in
  // addition to the success line.
  for (const auto& f : r.failedItems) server.Log("Kubeconfig item {} was not imported: {}", f.item, f.error);
}

asio::awaitable<HandlerReply> importKubeconfig(ipc::Server& server, cluster::Manager& manager, std::string params) {
  auto p = params::decode<cluster::ImportKubeconfigParams>(params, Decode::strict);
  if (!p) co_return invalid_params(p.error().text());
  // The work runs on another thread, so the closure owns the params and only refers to the
  // manager. std::function needs a copyable closure, so a move-only capture would not compile.
  std::function<Result<cluster::ImportKubeconfigResult>()> work = [&manager, p = std::move(*p)] {
    return manager.ImportKubeconfig(p);
  };
  auto r = co_await async_run_blocking(store_deadline(), std::move(work));
  if (!r) co_return store_failure(r.error());
  log_failed_items(server, *r);
  server.Log("Successfully imported kubeconfig, active context: {}, total contexts: {}", r->activeContext,
             r->totalContexts);
  co_return HandlerReply::with_result(json::to_value(*r));
}

asio::awaitable<HandlerReply> detectSystemConfigs(ipc::Server& server, cluster::Manager& manager, std::string) {
  // Detection reports no failure; what cannot be read is simply not found.
  std::function<Result<cluster::DetectSystemConfigsResult>()> work = [&manager] {
    // DetectSystemConfigs returns a plain value; wrapping it in a Result gives it the shape the
    // blocking runner is handed elsewhere. The failure branch below is therefore for the run
    // itself, such as a passed deadline.
    return Result<cluster::DetectSystemConfigsResult>(manager.DetectSystemConfigs());
  };
  auto detected = co_await async_run_blocking(store_deadline(), std::move(work));
  if (!detected) co_return store_failure(detected.error(), "Failed to detect system configs: ");
  auto& r = *detected;
  server.Log("System config detection found {} files with {} contexts", r.discoveredFiles.size(), r.contexts.size());
  co_return HandlerReply::with_result(json::to_value(r));
}

asio::awaitable<HandlerReply> importDetected(ipc::Server& server, cluster::Manager& manager, std::string params) {
  auto p = params::decode<cluster::ImportDetectedContextsParams>(params, Decode::strict);
  if (!p) co_return invalid_params(p.error().text());
  // The manager has a coroutine of its own for this import, so no closure is built here; it gets
  // the same time limit. The params are moved away, and what follows reads only the result.
  auto r = co_await manager.async_ImportDetectedContexts(store_deadline(), std::move(*p));
  if (!r) co_return store_failure(r.error(), "Failed to import detected contexts: ");
  log_failed_items(server, *r);
  server.Log("Successfully imported {} system contexts, active context: {}", r->importedContexts.size(),
             r->activeContext);
  co_return HandlerReply::with_result(json::to_value(*r));
}

asio::awaitable<HandlerReply> deleteContext(ipc::Server& server, cluster::Manager& manager, std::string params) {
  auto p = params::decode<DeleteContextParams>(params, Decode::strict);
  if (!p) co_return invalid_params(p.error().text());
  // The name is copied, not moved, because the log line after the work still reads it from `p`.
  std::function<Status()> work = [&manager, name = p->contextName] { return manager.DeleteContext(name); };
  if (auto st = co_await async_run_blocking(store_deadline(), std::move(work)); !st) {
    co_return store_failure(st.error());
  }
  server.Log("Deleted context: {}", p->contextName);
  co_return success();
}

asio::awaitable<HandlerReply> updateEndpoint(ipc::Server& server, cluster::Manager& manager, std::string params) {
  auto p = params::decode<UpdateEndpointParams>(params, Decode::strict);
  if (!p) co_return invalid_params(p.error().text());
  // The whole record is copied for the same reason: both the log and the reply use `p` once the
  // work is done.
  std::function<Status()> work = [&manager, p = *p] {
    return manager.UpdateEndpoint(p.contextName, p.newServer, p.insecure);
  };
  if (auto st = co_await async_run_blocking(store_deadline(), std::move(work)); !st) {
    co_return store_failure(st.error());
  }
  // Keeps the three states apart in the log: "true", "false", or "<nil>" when the member was not
  // given.
  server.Log("Updated endpoint for context '{}' to '{}' (insecure: {})", p->contextName, p->newServer,
             p->insecure ? (*p->insecure ? "true" : "false") : "<nil>");
  co_return HandlerReply::with_result(
      bj::object{{"success", true}, {"contextName", p->contextName}, {"newServer", p->newServer}});
}

// The unnamed params are never decoded, so whatever text is sent is accepted. The parameter stays
// because the method table needs one signature for all its entries, as with detectSystemConfigs.
asio::awaitable<HandlerReply> clearAll(ipc::Server& server, cluster::Manager& manager, std::string) {
  std::function<Status()> work = [&manager] { return manager.ClearAllContexts(); };
  if (auto st = co_await async_run_blocking(store_deadline(), std::move(work)); !st) {
    co_return store_failure(st.error());
  }
  server.Log("Cleared all managed clusters (clean slate)");
  co_return success();
}

}  // namespace

void registerClusterHandlers(ipc::Server& server, cluster::Manager& manager, const diagnostics::Runner& runner) {
  using Method = asio::awaitable<HandlerReply> (*)(ipc::Server&, cluster::Manager&, std::string);
  // Only methods of this exact signature fit the table; the two status methods take other
  // arguments and are registered separately below.
  const std::pair<const char*, Method> methods[] = {
      {"clusters.importKubeconfig", importKubeconfig}, {"clusters.detectSystemConfigs", detectSystemConfigs},
      {"clusters.importDetected", importDetected},     {"clusters.deleteContext", deleteContext},
      {"clusters.updateEndpoint", updateEndpoint},     {"clusters.clearAll", clearAll},
  };
  for (const auto& [name, method] : methods) {
    // The init-capture copies the function pointer out of the table, which is local and gone by
    // the time a request arrives.
    server.Register(name, [&server, &manager, method = method](std::string params) {
      return method(server, manager, std::move(params));
    });
  }
  // Needs the runner as well, while the overview needs neither the runner nor the server.
  server.Register("clusters.diagnose", [&server, &manager, &runner](std::string params) {
    return clusterDiagnose(server, manager, runner, std::move(params));
  });
  server.Register("clusters.overview",
                  [&manager](std::string params) { return clusterOverview(manager, std::move(params)); });
}

}  // namespace lumavane::engine
