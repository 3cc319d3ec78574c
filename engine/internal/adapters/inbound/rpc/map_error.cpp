#include "adapters/inbound/rpc/map_error.hpp"

#include "adapters/outbound/kubernetes/status_kind.hpp"
#include "calls/call_context.hpp"

namespace lumavane::rpc {

std::optional<ipc::RPCErrorCode> CodeOfKind(const shared::ErrorKind& k) {
  namespace kind = shared::kind;
  if (k == kind::invalid) return ipc::codes::invalid_params;
  if (k == kind::timeout) return std::string("TIMEOUT");
  if (k == kind::conflict) return std::string(ipc::codes::conflict);
  if (k == kind::internal) return ipc::codes::internal_error;
  if (k == kind::forbidden) return std::string(ipc::codes::forbidden);
  if (k == kind::not_found) return std::string(ipc::codes::not_found);
  if (k == kind::unavailable) return std::string(ipc::codes::connection_failed);
  if (k == kind::unauthorized) return std::string(ipc::codes::unauthorized);
  return std::nullopt;
}

std::optional<ipc::RPCError> MapError(const std::optional<Error>& err, ipc::RPCErrorCode fallback_code,
                                      std::string fallback_message) {
  if (!err) return std::nullopt;
  if (is_deadline_or_cancel(*err)) return ipc::RPCError(std::string("TIMEOUT"), std::move(fallback_message));
  if (const auto* k = shared::KindOf(*err)) {
    return ipc::RPCError(CodeOfKind(*k).value_or(std::move(fallback_code)), err->text());
  }
  if (const char* refusal = kubernetes::refusal_kind(*err)) {
    return ipc::RPCError(*CodeOfKind(refusal), std::move(fallback_message));
  }
  return ipc::RPCError(std::move(fallback_code), std::move(fallback_message));
}

}  // namespace lumavane::rpc
