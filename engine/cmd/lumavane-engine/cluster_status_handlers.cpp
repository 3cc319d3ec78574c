/*
 * Answers the diagnosis and overview requests with coroutines that take the raw params and return
 * a finished reply. Both decode leniently and settle the context through the manager before they
 * await any cluster work, and that work runs under a deadline. A step that fails ends the request
 * with an error reply.
 */
#include "cluster_status_handlers.hpp"

#include <chrono>

#include "builtin_method.hpp"

#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using ipc::HandlerReply;

namespace {

// Both limits start when the CallContext is made, so decoding and look-ups before it are not
// counted.
constexpr auto diagnose_deadline = 10s;
constexpr auto overview_deadline = 16s;
ipc::RPCError connection_failed(std::string message) {
  return {std::string(ipc::codes::connection_failed), std::move(message)};
}

// The context may come under either key. If both are filled in, contextName wins.
struct DiagnoseParams {
  std::string contextName;
  std::string context;
  template <class V>
  static void members(V& v, DiagnoseParams& p) {
    v("contextName", p.contextName);
    v("context", p.context);
  }
  template <class C>
  static void checks(C& c, const DiagnoseParams& p) {
    c.bounded("contextName", p.contextName);
    c.bounded("context", p.context);
  }
};

struct ClusterOverviewParams {
  std::string contextName;
  std::string ns;
  template <class V>
  static void members(V& v, ClusterOverviewParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ClusterOverviewParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

}  // namespace

// The server, manager and runner are held by reference across the await and must outlive the call.
// The params are taken by value, so the coroutine owns its text.
asio::awaitable<HandlerReply> clusterDiagnose(ipc::Server& server, cluster::Manager& manager,
                                              const diagnostics::Runner& runner, std::string params) {
  auto p = params::decode<DiagnoseParams>(params, Decode::lenient);
  if (!p) co_return invalid_params(p.error().text());
  auto known = known_context(manager, p->contextName.empty() ? p->context : p->contextName);
  if (!known) co_return unknown_context("Failed to load context config", known.error());
  const std::string name = std::move(*known);
  server.Log("Running 4-stage diagnosis for context: {}", name);
  // The client look-up runs before the deadline starts.
  auto client = manager.GetClientForContext(name);
  if (!client) {
    co_return HandlerReply::with_error(connection_failed("Failed to load context config: " + client.error().text()));
  }
  // Whatever the diagnosis finds goes out as a result; error replies come only from the steps
  // above.
  auto result = co_await runner.Diagnose(CallContext::with_timeout(diagnose_deadline), name, client->config,
                                         manager.GetAuthInfoForContext(name), client->client);
  co_return HandlerReply::with_result(json::to_value(result));
}

asio::awaitable<HandlerReply> clusterOverview(cluster::Manager& manager, std::string params) {
  ClusterOverviewParams p;
  // A value here is a finished error reply, so p is used only when there is none.
  if (auto refused = read_params(manager, params, Decode::lenient, "Failed to get cluster overview", p)) {
    co_return std::move(*refused);
  }
  const std::string name = p.contextName;
  // The namespace goes in even when empty: it then means every namespace.
  std::vector<std::string> namespaces{p.ns};
  auto overview = co_await manager.async_GetClusterOverview(CallContext::with_timeout(overview_deadline), name,
                                                            std::move(namespaces));
  // A node or pod list the server refused says so in the code.
  if (!overview) {
    co_return failure(std::string(ipc::codes::connection_failed), "Failed to get cluster overview", overview.error());
  }
  // The first star opens the result, the second what it points to.
  co_return HandlerReply::with_result(json::to_value(**overview));
}

}  // namespace lumavane::engine
