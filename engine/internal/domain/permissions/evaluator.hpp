#pragma once
// The engine's own RBAC evaluation over a snapshot, without asking the
// cluster. Its matching differs from the API server's on purpose in a few
// points (an empty API group list means the core group; "*" in names and
// URLs matches anything, a URL ending in "*" is no prefix; "<resource>/*"
// covers every sub-resource); the service reconciles the two answers.

#include "domain/permissions/types.hpp"

namespace lumavane::domain::permissions {

// Every rule and binding that grants the subject something, and the
// namespaces where it may act. `now` becomes GeneratedAt.
Effective BuildEffective(const Subject& subject, const Snapshot& snapshot, std::chrono::system_clock::time_point now);

// Whether, and through which rules and bindings, the operation is allowed,
// with a reason code and one sentence; never carries a review.
Decision Explain(const Subject& subject, const Operation& operation, const Snapshot& snapshot);

// Whether the rule grants the operation.
bool MatchesRule(const Rule& rule, const Operation& operation);

}  // namespace lumavane::domain::permissions
