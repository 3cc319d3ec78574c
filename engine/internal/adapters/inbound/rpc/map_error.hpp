#pragma once
// Turning a failure of an operations module into the wire error.

#include <optional>
#include <string>

#include "domain/shared/errors.hpp"
#include "errors/error.hpp"
#include "ipc/rpc_error.hpp"

namespace lumavane::rpc {

// The wire code of a domain kind; none for a text outside the kinds.
std::optional<ipc::RPCErrorCode> CodeOfKind(const shared::ErrorKind& k);

// None for no error. A deadline or cancellation anywhere in the chain gives
// "TIMEOUT" with the fallback message; otherwise the first domain error's
// kind picks the code and the whole text of `err` is the message; otherwise
// the API server's refusal in the chain (not found, unauthorized, forbidden,
// conflict) picks the code, with the fallback message; otherwise the fallback
// code and message.
std::optional<ipc::RPCError> MapError(const std::optional<Error>& err, ipc::RPCErrorCode fallback_code,
                                      std::string fallback_message);

}  // namespace lumavane::rpc
