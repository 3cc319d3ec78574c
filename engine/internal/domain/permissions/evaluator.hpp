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

// Whether `subject` names who the cluster reported as the current
// `identity`: the same user name, whatever groups the subject was given. A
// group alone is never anyone's identity.
bool IsIdentity(const Subject& subject, const Subject& identity);

// The unread kinds of the snapshot that could hold a grant of `operation`:
// cluster roles and their bindings always; roles and role bindings for an
// operation in a namespace, when unread there or cluster-wide.
std::vector<UnreadKind> UnreadFor(const Snapshot& snapshot, const Operation& operation);

// Turns a local denial into "cannot tell", for when the kinds in `unread`
// could hold the grant and the server's review (`reviewKind`) failed with
// `reviewError`: `Allowed` absent, reason "cannot_read_rbac", and each
// refusal named in `Refused`.
void MarkCannotTell(Decision& decision, const Subject& subject, const Operation& operation,
                    const std::vector<UnreadKind>& unread, const std::string& reviewKind,
                    const std::string& reviewError);

// A denial over bindings that could not be read, told again from the rules
// the API server reports for the current identity in the operation's
// namespace: when it holds rules there, none of which grants the
// operation, the reason is "no_matching_rule" and the summary names the
// verbs it does hold on that resource. False (decision unchanged) when the
// decision is no such denial or the rules are empty.
bool ExplainDenialByServerRules(Decision& decision, const Subject& subject, const Operation& operation,
                                const RulesReview& rules);

}  // namespace lumavane::domain::permissions
