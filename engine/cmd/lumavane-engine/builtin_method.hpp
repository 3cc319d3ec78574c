#pragma once
// The common steps of the built-in workload methods: decoding params
// leniently or strictly, filling an empty context name with the current
// context, a fresh deadline per call, and the replies of failures.

#include <chrono>
#include <string>
#include <string_view>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "errors/error.hpp"
#include "ipc/handler.hpp"
#include "ipc/rpc_error.hpp"

namespace lumavane::engine {

// The code of the list methods' failures.
inline constexpr std::string_view kConnectionFailed = "K8S_CONNECTION_FAILED";

// `name`, or the current context when it is empty (an error of the look-up
// leaves it empty).
std::string context_or_current(const cluster::Manager& manager, std::string name);

// The work's own deadline, not the request's.
inline CallContext work_deadline(std::chrono::seconds d) { return CallContext::with_timeout(d); }

// -32602 "Invalid params: <decoder text>".
ipc::HandlerReply invalid_params(const Error& e);
// -32602 with a fixed text ("name is required").
ipc::HandlerReply invalid_params(std::string message);
// The method's code and "<prefix>: <error text>".
ipc::HandlerReply failure(ipc::RPCErrorCode code, std::string_view prefix, const Error& e);

}  // namespace lumavane::engine
