/*
 * Registers the live watch and connection state methods on the IPC server. A request's JSON text
 * is decoded and checked first, and a refusal is returned before the watches or the reachability
 * state are touched. The handlers keep references to the manager and the watches, so both must
 * outlive any call the server makes. No handler body awaits anything, so each runs to its reply
 * without suspending.
 */
#include "live_handlers.hpp"

#include <boost/json/object.hpp>

#include "builtin_method.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::engine {

namespace bj = boost::json;
using ipc::HandlerReply;

namespace {

struct SubscribeParams {
  std::string contextName;
  std::string kind;
  // The C++ keyword namespace cannot name a field, so members and checks map this one to
  // "namespace" in the JSON.
  std::string ns;
  std::string group;
  std::string version;
  std::string resource;

  template <class V>
  static void members(V& v, SubscribeParams& p) {
    v("contextName", p.contextName);
    v("kind", p.kind);
    v("namespace", p.ns);
    v("group", p.group);
    v("version", p.version);
    v("resource", p.resource);
  }
  // An empty contextName passes, as it is only bounded, while kind must be present and within 64.
  // The group follows the default name rule, but version and resource must be DNS-1123 labels.
  template <class C>
  static void checks(C& c, const SubscribeParams& p) {
    c.bounded("contextName", p.contextName);
    c.required("kind", p.kind);
    c.bounded("kind", p.kind, 64);
    c.list_namespace("namespace", p.ns);
    c.optional_name("group", p.group);
    c.optional_name("version", p.version, c.dns1123_label);
    c.optional_name("resource", p.resource, c.dns1123_label);
  }
};

struct UnsubscribeParams {
  std::string watchId;

  template <class V>
  static void members(V& v, UnsubscribeParams& p) {
    v("watchId", p.watchId);
  }
  template <class C>
  static void checks(C& c, const UnsubscribeParams& p) {
    c.required("watchId", p.watchId);
  }
};

}  // namespace

bj::value connection_value(const cluster::watcher::ConnectionState& s) {
  return bj::object{{"context", s.context},
                    {"status", s.status},
                    {"since", kube::format_rfc3339_local(s.since)},
                    {"reason", s.reason},
                    {"latencyMs", s.latencyMs}};
}

void registerLiveHandlers(ipc::Server& server, cluster::Manager& manager, cluster::live::LiveWatches& watches) {
  server.Register("watch.subscribe", [&manager, &watches](std::string params) -> boost::asio::awaitable<HandlerReply> {
    SubscribeParams p;
    if (auto refused = read_params(manager, params, Decode::strict, "Failed to subscribe", p)) {
      co_return std::move(*refused);
    }
    // The checks let an empty name through, so one still empty after read_params is refused here,
    // before a watch is made for no context.
    if (p.contextName.empty()) co_return invalid_params("no context is selected");
    // The fields are matched by position and all are strings: swapping two would still compile and
    // watch the wrong thing. The moves leave p spent.
    cluster::live::WatchTarget target{std::move(p.contextName), std::move(p.kind),    std::move(p.ns),
                                      std::move(p.group),       std::move(p.version), std::move(p.resource)};
    auto status = watches.subscribe(std::move(target));
    if (!status) co_return invalid_params(status.error());
    co_return HandlerReply::with_result(
        bj::object{{"watchId", status->watchId}, {"state", cluster::live::status_value(*status, false)}});
  });
  server.Register("watch.unsubscribe", [&watches](std::string params) -> boost::asio::awaitable<HandlerReply> {
    auto p = params::decode<UnsubscribeParams>(params, Decode::strict);
    if (!p) co_return invalid_params(p.error().text());
    // The reply carries no outcome of this call: success is true once it returns.
    watches.unsubscribe(p->watchId);
    co_return HandlerReply::with_result(bj::object{{"success", true}});
  });
  server.Register("watch.states", [&watches](std::string) -> boost::asio::awaitable<HandlerReply> {
    bj::array list;
    for (const auto& s : watches.statuses()) list.push_back(cluster::live::status_value(s, true));
    co_return HandlerReply::with_result(bj::object{{"watches", std::move(list)}});
  });
  server.Register("clusters.connectionState", [&manager](std::string params) -> boost::asio::awaitable<HandlerReply> {
    ContextNameParams p;
    if (auto refused = read_params(manager, params, Decode::lenient, "Failed to read the connection state", p)) {
      co_return std::move(*refused);
    }
    const auto& context = p.contextName;
    auto state = manager.reachability().state(context);
    if (!state) {
      state = cluster::watcher::ConnectionState{context, "checking", {}, "", 0};
      state->since = std::chrono::system_clock::now();
    }
    co_return HandlerReply::with_result(connection_value(*state));
  });
}

}  // namespace lumavane::engine
