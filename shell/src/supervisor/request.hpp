#pragma once
// One request's road: number it, record its reply slot, queue its line and wait.

#include "supervisor_shared.hpp"

namespace lumavane::supervisor {

struct RequestLimit {
  Duration timeout;
  // The start-up handshake leaves its entry behind on time-out: a late reply
  // or the engine's exit removes it.
  bool keep_entry_on_timeout = false;
};

struct RequestOutcome {
  Result<std::string> result;  // the result's JSON text (see RpcReply)
  bool timed_out = false;
};

Task<RequestOutcome> perform_request(std::shared_ptr<SupervisorShared> shared, std::string method,
                                     std::optional<boost::json::value> params, RequestLimit limit);

// "20s", or "0.25s" for limits that are not whole seconds.
std::string seconds_text(Duration duration);

}  // namespace lumavane::supervisor
