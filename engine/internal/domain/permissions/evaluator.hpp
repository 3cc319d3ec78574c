#pragma once
// The engine's own RBAC evaluation over a snapshot, without asking the
// cluster. Rules and binding subjects match as the API server's RBAC
// authorizer matches them ("*/scale" is the scale sub-resource of any
// resource, "pods/*" and a resource name "*" are literal, a URL ending in
// "*" is a prefix), so a difference from the server's review points at
// something outside RBAC or outside the snapshot.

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

// Whether `subject` is who the cluster reported as the current `identity`:
// the same user name and the same groups, implicit ones included, in any
// order. A group alone is never anyone's identity.
bool IsIdentity(const Subject& subject, const Subject& identity);

}  // namespace lumavane::domain::permissions
