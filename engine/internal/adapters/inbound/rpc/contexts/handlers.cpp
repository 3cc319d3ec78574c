/*
 * Answers three JSON-RPC methods about cluster contexts: the params are decoded, the shared
 * service is awaited and its result is shaped as JSON. Registration ties each method name to a
 * time limit and a lambda holding the service pointer, and the lambda starts a coroutine that ends
 * in one reply. The two methods that take a name decode the same struct, but the switch decodes
 * strictly and refuses an empty name, while the namespace list decodes leniently and passes an
 * empty name on. Service errors go through one helper, which gives the error mapping a fallback
 * code and text per method.
 */
#include "adapters/inbound/rpc/contexts/handlers.hpp"

#include <chrono>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "json/decode.hpp"
#include "params/decode.hpp"

namespace lumavane::rpc::contexts {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using application::contexts::Service;
using ServicePtr = std::shared_ptr<Service>;

namespace {

// Params of the switch and of the namespace list: `context` stands in for
// an empty `contextName`.
struct ContextParams {
  std::string contextName;
  std::string context;

  template <class V>
  static void members(V& v, ContextParams& p) {
    v("contextName", p.contextName);
    v("context", p.context);
  }
  // `contextName` wins when both are set: "x" beside a `context` of "y" gives "x". The reference
  // points into this struct, so it must not outlive it.
  const std::string& name() const { return contextName.empty() ? context : contextName; }
  template <class C>
  static void checks(C& c, const ContextParams& p) {
    // Both fields go through the check, also the one that name() will not pick.
    c.bounded("contextName", p.contextName);
    c.bounded("context", p.context);
  }
};

// Shared by the list and the switch, so a context has the same members in both replies. Their
// order here is their order on the wire, which the tests compare as text.
bj::object contextResponse(const shared::ClusterContext& c) {
  return bj::object{{"name", c.Name},         {"cluster", c.Cluster},     {"server", c.Server},
                    {"user", c.User},         {"namespace", c.Namespace}, {"isCurrent", c.IsCurrent},
                    {"provider", c.Provider}, {"authType", c.AuthType},   {"configPath", c.ConfigPath}};
}

// `code` and `fallback` apply when the error carries no kind of its own: a plain namespace error
// becomes K8S_CONNECTION_FAILED with the prefixed text, while a not_found error keeps its own code
// and message. `err` must be a real error, because the mapping's result is dereferenced unchecked.
ipc::HandlerReply fail(const Error& err, ipc::RPCErrorCode code, std::string fallback) {
  return ipc::HandlerReply::with_error(*MapError(err, std::move(code), std::move(fallback)));
}

// The params are unnamed and never read, so an array or a wrongly typed member cannot make this
// method fail.
asio::awaitable<ipc::HandlerReply> listContexts(ServicePtr service, CallContext ctx, std::string) {
  auto listed = co_await service->async_List(ctx);
  if (!listed)
    co_return fail(listed.error(), std::string(ipc::codes::connection_failed),
                   "Failed to list contexts: " + listed.error().text());
  // No contexts gives [] here, where listNamespaces writes null for no names.
  bj::array contexts;
  contexts.reserve(listed->Contexts.size());
  for (const auto& c : listed->Contexts) contexts.push_back(contextResponse(c));
  co_return ipc::HandlerReply::with_result(bj::object{{"currentContext", listed->CurrentContext},
                                                      {"contexts", std::move(contexts)},
                                                      {"configPath", listed->ConfigPath}});
}

asio::awaitable<ipc::HandlerReply> switchContext(ServicePtr service, CallContext ctx, std::string params) {
  // Strict decoding refuses absent params and []. A null decodes to empty fields instead and is
  // caught by the name check below.
  auto decoded = params::decode<ContextParams>(params, params::Decode::strict);
  if (!decoded) co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, decoded.error().text()});
  if (decoded->name().empty()) {
    co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, "contextName parameter is required"});
  }
  auto switched = co_await service->async_Switch(ctx, decoded->name());
  // A switch error without a kind is answered as not found, with its own text and no prefix,
  // unlike the two lists.
  if (!switched) co_return fail(switched.error(), std::string(ipc::codes::not_found), switched.error().text());
  co_return ipc::HandlerReply::with_result(bj::object{{"activeContext", switched->ActiveContext},
                                                      {"context", contextResponse(switched->Context)},
                                                      {"status", switched->Status}});
}

asio::awaitable<ipc::HandlerReply> listNamespaces(ServicePtr service, CallContext ctx, std::string params) {
  auto decoded = params::decode<ContextParams>(params, params::Decode::lenient);
  if (!decoded) co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, decoded.error().text()});
  auto listed = co_await service->async_ListNamespaces(ctx, decoded->name());
  if (!listed)
    co_return fail(listed.error(), std::string(ipc::codes::connection_failed),
                   "Failed to list namespaces: " + listed.error().text());
  // The one module list written as null when the cluster reports none.
  bj::value namespaces = nullptr;
  if (!listed->Names.empty()) {
    bj::array names;
    names.reserve(listed->Names.size());
    for (const auto& n : listed->Names) names.emplace_back(n);
    namespaces = std::move(names);
  }
  bj::object result{{"namespaces", std::move(namespaces)}};
  // The one name stands in for a list the server did not give; callers that
  // show it as the list can still tell.
  if (!listed->FallbackReason.empty()) result["fallbackReason"] = listed->FallbackReason;
  co_return ipc::HandlerReply::with_result(std::move(result));
}

}  // namespace

// The coroutines take the pointer and the params by value, so each frame owns what it uses across
// a co_await and does not refer back to the lambda's captures.
void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  Register(server, "clusters.listContexts", 5s, [service](CallContext ctx, std::string params) {
    return listContexts(service, std::move(ctx), std::move(params));
  });
  Register(server, "clusters.switchContext", 5s, [service](CallContext ctx, std::string params) {
    return switchContext(service, std::move(ctx), std::move(params));
  });
  Register(server, "clusters.listNamespaces", 3s, [service](CallContext ctx, std::string params) {
    return listNamespaces(service, std::move(ctx), std::move(params));
  });
}

}  // namespace lumavane::rpc::contexts
