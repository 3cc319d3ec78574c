#pragma once
// What the diagnosis suggests: command lines of the standard Kubernetes
// command-line client to copy, and fixed advice per issue type.

#include <vector>

#include "domain/diagnosis/analyzer.hpp"

namespace lumavane::domain::diagnosis::detail {

std::vector<Command> buildCommands(const std::vector<Container>& containers, bool metricsAvailable,
                                   const PodSnapshot& pod, const Finding& finding);
std::vector<Fix> buildFixes(const std::vector<Container>& containers, const Finding& finding);

// Whether the scheduler's account of an unschedulable pod ("0/2 nodes are
// available: 2 node(s) didn't match Pod's node affinity/selector.") blames
// only the pod's placement rules (selector, affinity, taints), not a lack of
// room. The scheduler gives no reason code for this, so its text is read;
// this is the one rule that reads it.
bool placementIsTheCause(const std::string& schedulerMessage);

// Owner kinds that "kubectl rollout restart" accepts.
bool supportsRolloutRestart(const std::string& kind);

}  // namespace lumavane::domain::diagnosis::detail
