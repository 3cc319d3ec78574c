#pragma once
// A context the caller names must be one the kubeconfig holds: otherwise the
// answer is not found, in the kubeconfig's words, before any cluster call.

#include <string>

#include "cluster/manager.hpp"
#include "errors/result.hpp"

namespace lumavane::kubernetes {

// Passes "" (the current context: how its absence reads is each caller's).
Status CheckNamedContext(const cluster::Manager& manager, const std::string& contextName);

// The client of a context that passed that check.
Result<cluster::ContextClient> ClientForNamedContext(cluster::Manager& manager, const std::string& contextName);

}  // namespace lumavane::kubernetes
