#pragma once
// Which failures say that a server could not be reached, and the evidence
// an outcome gives about its context.

#include <optional>
#include <string>

#include "cluster/watcher/reachability.hpp"
#include "errors/error.hpp"

namespace lumavane::cluster {

// The words of a failure to reach the server: no answer came (a refused or
// broken connection, a TLS failure, a probe's time-out) or the server
// answered 5xx. Nothing for an answer below 500 (the server is there), for
// failures that are not the transport's, and for the caller's own deadline
// unless `deadline_counts` (a long list may pass its deadline on a healthy
// server; a probe may not).
std::optional<std::string> reach_failure(const Error& e, bool deadline_counts = false);

// Records what an outcome of a request to `context` says of its server:
// success or a refusal answered, a failure to reach unreachable, anything
// else nothing.
void note_outcome(watcher::Reachability& reach, const std::string& context, const Error* failure,
                  bool deadline_counts = false);

}  // namespace lumavane::cluster
