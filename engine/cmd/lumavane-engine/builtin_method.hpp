#pragma once
// The common steps of the built-in methods: decoding params
// leniently or strictly, filling an empty context name with the current
// context, a fresh deadline per call, and the replies of failures.

#include <chrono>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/reach.hpp"
#include "errors/error.hpp"
#include "errors/result.hpp"
#include "ipc/handler.hpp"
#include "ipc/rpc_error.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"

namespace lumavane::engine {

enum class Decode { lenient, strict };

// The params of a method that names only a context.
struct ContextNameParams {
  std::string contextName;
  template <class V>
  static void members(V& v, ContextNameParams& p) {
    v("contextName", p.contextName);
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
};

// `name`, or the current context when it is empty (an error of the look-up
// leaves it empty).
std::string context_or_current(const cluster::Manager& manager, std::string name);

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

// What a method table says of one built-in method besides its params and work.
struct MethodRules {
  Decode decode;
  std::chrono::seconds deadline;
  ipc::RPCErrorCode code;         // of a failure of the work
  std::string_view failure_text;  // "Failed to list ConfigMaps"
};

template <class P, class R>
using Work = boost::asio::awaitable<Result<R>> (*)(cluster::Manager&, CallContext, P);

// The handler of a built-in method: `P` decoded as the rules say (and
// refused when a `missing_member(P)` found by argument lookup names one), an empty
// contextName replaced by the current context, the work under its own
// deadline, and its result or its failure as the reply (a result with
// take_text() goes out as that text).
template <class P, class R>
ipc::HandlerFunc builtin_method(cluster::Manager& manager, MethodRules rules, Work<P, R> work) {
  return [&manager, rules, work](std::string params) -> boost::asio::awaitable<ipc::HandlerReply> {
    P p{};
    if (rules.decode == Decode::lenient) {
      p = json::decode_lenient<P>(params);
    } else {
      auto decoded = json::decode_strict<P>(params);
      if (!decoded) co_return invalid_params(decoded.error());
      p = std::move(*decoded);
    }
    // Params that name a member they cannot go without.
    if constexpr (requires { missing_member(p); }) {
      if (auto missing = missing_member(p)) co_return invalid_params("Invalid params: " + *missing);
    }
    p.contextName = context_or_current(manager, std::move(p.contextName));
    const std::string context = p.contextName;
    auto r = co_await work(manager, work_deadline(rules.deadline), std::move(p));
    // Every read is evidence of whether its cluster can be reached.
    cluster::note_outcome(manager.reachability(), context, r ? nullptr : &r.error());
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
