#pragma once
// Turning a failure of an operations module into the wire error.

#include <optional>
#include <string>

#include "errors/error.hpp"
#include "ipc/rpc_error.hpp"

namespace lumavane::rpc {

// None for no error. A deadline or cancellation anywhere in the chain gives
// "TIMEOUT" with the fallback message; otherwise the first domain error's
// kind picks the code and the whole text of `err` is the message; otherwise
// the fallback code and message.
std::optional<ipc::RPCError> MapError(const std::optional<Error>& err, ipc::RPCErrorCode fallback_code,
                                      std::string fallback_message);

}  // namespace lumavane::rpc
