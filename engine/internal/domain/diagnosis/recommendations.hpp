#pragma once
// What the diagnosis suggests: command lines of the standard Kubernetes
// command-line client to copy, and fixed advice per issue type.

#include <vector>

#include "domain/diagnosis/analyzer.hpp"

namespace lumavane::domain::diagnosis::detail {

std::vector<Command> buildCommands(const std::vector<Container>& containers, bool metricsAvailable,
                                   const PodSnapshot& pod, const Finding& finding);
std::vector<Fix> buildFixes(const std::vector<Container>& containers, const Finding& finding);

// Owner kinds that "kubectl rollout restart" accepts.
bool supportsRolloutRestart(const std::string& kind);

}  // namespace lumavane::domain::diagnosis::detail
