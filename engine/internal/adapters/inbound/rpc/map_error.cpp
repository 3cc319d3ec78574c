#include "adapters/inbound/rpc/map_error.hpp"

#include "calls/call_context.hpp"
#include "domain/shared/errors.hpp"

namespace lumavane::rpc {

namespace {

std::optional<ipc::RPCErrorCode> code_of_kind(const shared::ErrorKind& k) {
  namespace kind = shared::kind;
  if (k == kind::invalid) return ipc::codes::invalid_params;
  if (k == kind::timeout) return std::string("TIMEOUT");
  if (k == kind::conflict) return ipc::codes::invalid_request;
  if (k == kind::internal) return ipc::codes::internal_error;
  if (k == kind::forbidden) return std::string(ipc::codes::forbidden);
  if (k == kind::not_found) return std::string(ipc::codes::not_found);
  if (k == kind::unavailable) return std::string(ipc::codes::connection_failed);
  if (k == kind::unauthorized) return std::string(ipc::codes::unauthorized);
  return std::nullopt;
}

}  // namespace

std::optional<ipc::RPCError> MapError(const std::optional<Error>& err, ipc::RPCErrorCode fallback_code,
                                      std::string fallback_message) {
  if (!err) return std::nullopt;
  if (is_deadline_or_cancel(*err)) return ipc::RPCError(std::string("TIMEOUT"), std::move(fallback_message));
  if (const auto* k = shared::KindOf(*err)) {
    return ipc::RPCError(code_of_kind(*k).value_or(std::move(fallback_code)), err->text());
  }
  return ipc::RPCError(std::move(fallback_code), std::move(fallback_message));
}

}  // namespace lumavane::rpc
