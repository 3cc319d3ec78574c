/*
 * Settles which context a built-in method works on and gives its errors the form the client sees.
 * known_context builds on context_or_current, and failure takes its code from failure_code, so
 * both the name and the code are decided in one place.
 */
#include "builtin_method.hpp"

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/outbound/kubernetes/status_kind.hpp"

namespace lumavane::engine {

std::string context_or_current(const cluster::Manager& manager, std::string name) {
  if (name.empty()) name = manager.ListContexts().currentContext;
  return name;
}

Result<std::string> known_context(const cluster::Manager& manager, std::string name) {
  name = context_or_current(manager, std::move(name));
  if (name.empty()) return name;
  if (auto known = manager.CheckContext(name); !known) return std::move(known).error();
  return name;
}

ipc::HandlerReply unknown_context(std::string_view prefix, const Error& e) {
  return ipc::HandlerReply::with_error({std::string(ipc::codes::not_found), std::string(prefix) + ": " + e.text()});
}

ipc::HandlerReply invalid_params(const Error& e) {
  return ipc::HandlerReply::with_error({ipc::codes::invalid_params, "Invalid params: " + e.text()});
}

ipc::HandlerReply invalid_params(std::string message) {
  return ipc::HandlerReply::with_error({ipc::codes::invalid_params, std::move(message)});
}

ipc::RPCErrorCode failure_code(ipc::RPCErrorCode method_code, const Error& e) {
  // A null kind means the chain holds no such refusal, as with a 422, and the method's code
  // stands. The look-up is dereferenced unchecked, so each kind that refusal_kind can return needs
  // a code in CodeOfKind.
  if (const char* refusal = kubernetes::refusal_kind(e)) return *rpc::CodeOfKind(refusal);
  return method_code;
}

ipc::HandlerReply failure(ipc::RPCErrorCode code, std::string_view prefix, const Error& e) {
  return ipc::HandlerReply::with_error({failure_code(std::move(code), e), std::string(prefix) + ": " + e.text()});
}

}  // namespace lumavane::engine
