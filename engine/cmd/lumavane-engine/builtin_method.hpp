#pragma once
// The common steps of the built-in methods: decoding params
// leniently or strictly, filling an empty context name with the current
// context, a fresh deadline per call, and the replies of failures.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "errors/error.hpp"
#include "errors/result.hpp"
#include "ipc/handler.hpp"
#include "ipc/rpc_error.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"
#include "params/decode.hpp"

namespace lumavane::engine {

using params::Decode;

// The params of a method that names only a context.
struct ContextNameParams {
  std::string contextName;
  template <class V>
  static void members(V& v, ContextNameParams& p) {
    v("contextName", p.contextName);
  }
  template <class C>
  static void checks(C& c, const ContextNameParams& p) {
    c.bounded("contextName", p.contextName);
  }
};

// The params of a list of a namespace ("" or "all" for every one).
struct NamespaceListParams {
  std::string contextName;
  std::string ns;
  template <class V>
  static void members(V& v, NamespaceListParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const NamespaceListParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

// `name`, or the current context when it is empty (an error of the look-up
// leaves it empty).
std::string context_or_current(const cluster::Manager& manager, std::string name);

// The same, refused with the kubeconfig's words when the kubeconfig has no
// such context (no context at all stays empty, for the work to answer).
Result<std::string> known_context(const cluster::Manager& manager, std::string name);
// K8S_NOT_FOUND "<prefix>: <the kubeconfig's words>".
ipc::HandlerReply unknown_context(std::string_view prefix, const Error& e);

// The work's own deadline, not the request's.
inline CallContext work_deadline(std::chrono::seconds d) { return CallContext::with_timeout(d); }

// -32602 "Invalid params: <decoder text>".
ipc::HandlerReply invalid_params(const Error& e);
// -32602 with a fixed text ("name is required").
ipc::HandlerReply invalid_params(std::string message);
// The code of a failure: a refusal of the API server found in the chain
// keeps its class (K8S_NOT_FOUND, K8S_UNAUTHORIZED, K8S_FORBIDDEN,
// K8S_CONFLICT); every other failure takes the method's own code.
ipc::RPCErrorCode failure_code(ipc::RPCErrorCode method_code, const Error& e);
// failure_code of the method's code and "<prefix>: <error text>".
ipc::HandlerReply failure(ipc::RPCErrorCode code, std::string_view prefix, const Error& e);

// Reads a method's params into `out`: decoded and checked as `mode` and the
// record say, its context filled in and known. The refusal when not.
template <class P>
std::optional<ipc::HandlerReply> read_params(const cluster::Manager& manager, std::string_view text, Decode mode,
                                             std::string_view failure_text, P& out) {
  auto decoded = params::decode<P>(text, mode);
  if (!decoded) return invalid_params(decoded.error().text());
  auto known = known_context(manager, std::move(decoded->contextName));
  if (!known) return unknown_context(failure_text, known.error());
  out = std::move(*decoded);
  out.contextName = std::move(*known);
  return std::nullopt;
}

// What a method table says of one built-in method besides its params and work.
struct MethodRules {
  Decode decode;
  std::chrono::seconds deadline;
  ipc::RPCErrorCode code;         // of a failure of the work
  std::string_view failure_text;  // "Failed to list ConfigMaps"
};

template <class P, class R>
using Work = boost::asio::awaitable<Result<R>> (*)(cluster::Manager&, CallContext, P);

// The handler of a built-in method: `P` decoded and checked as the rules
// and its record say, an empty contextName replaced by the current context
// and an unknown one refused, the work under its own deadline, and its
// result or its failure as the reply (a result with take_text() goes out as
// that text).
template <class P, class R>
ipc::HandlerFunc builtin_method(cluster::Manager& manager, MethodRules rules, Work<P, R> work) {
  return [&manager, rules, work](std::string params) -> boost::asio::awaitable<ipc::HandlerReply> {
    P p{};
    if (auto refused = read_params(manager, params, rules.decode, rules.failure_text, p)) co_return std::move(*refused);
    auto r = co_await work(manager, work_deadline(rules.deadline), std::move(p));
    if (!r) co_return failure(rules.code, rules.failure_text, r.error());
    // A list that holds its rows as text hands them over without a copy.
    if constexpr (requires { std::move(*r).take_text(); }) {
      co_return ipc::HandlerReply::with_text(ipc::JsonText{std::move(*r).take_text()});
    } else {
      co_return ipc::HandlerReply::with_result(json::to_value(*r));
    }
  };
}

}  // namespace lumavane::engine
