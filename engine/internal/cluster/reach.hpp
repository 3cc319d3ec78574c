#pragma once
// The evidence about a context's server that an exchange or an operation
// gives: an answer below 500 says it is there; a wait that ended with
// nothing, a failed or broken connection and a 5xx put it in doubt, for the
// probe of its readiness to settle. A request the server refused for what
// it asked (400, 413, 414, 431) was answered like any other.

#include <memory>
#include <string>

#include "cluster/watcher/reachability.hpp"
#include "errors/error.hpp"
#include "kube/transport/outcome.hpp"

namespace lumavane::cluster {

void note_exchange(watcher::Reachability& reach, const std::string& context, const kube::Outcome& outcome);

// The same for the outcome of an operation of one or more requests;
// `failure` is null on success. Failures that are not the server's (no
// client for the context, an answer we could not read, a cancellation)
// say nothing.
void note_outcome(watcher::Reachability& reach, const std::string& context, const Error* failure);

// The observer that feeds a context's exchanges into `reach`, while it lasts.
kube::OutcomeObserver reach_observer(const std::shared_ptr<watcher::Reachability>& reach, std::string context);

}  // namespace lumavane::cluster
