#pragma once
// The permissions module's records: one cluster's RBAC objects, a subject,
// an operation, and what the evaluator concludes. Plain data; texts are
// compared exactly.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lumavane::domain::permissions {

// "User", "Group" or "ServiceAccount".
using SubjectKind = std::string;

namespace subject_kind {
inline constexpr const char* user = "User";
inline constexpr const char* group = "Group";
inline constexpr const char* service_account = "ServiceAccount";
}  // namespace subject_kind

// The user name and groups the API server's authorizer sees; a group alone
// has no user name.
struct Identity {
  std::string User;
  std::vector<std::string> Groups;
};

struct Subject {
  SubjectKind Kind;
  std::string Name;
  std::string Namespace;  // meaningful for a service account
  std::vector<std::string> Groups;

  // The groups the subject is authorised with: its own plus the implicit
  // system groups of its kind, trimmed, without blanks or repeats.
  std::vector<std::string> EffectiveGroups() const;
  // The name the subject authenticates as.
  std::string UserName() const;
  // Who a binding or a review is matched against: a group subject is a
  // member of the group it names.
  Identity AuthorizerIdentity() const;
};

struct Rule {
  std::vector<std::string> Verbs;
  std::vector<std::string> APIGroups;
  std::vector<std::string> Resources;
  std::vector<std::string> ResourceNames;
  std::vector<std::string> NonResourceURLs;
};

struct Role {
  std::string Kind;  // "Role" or "ClusterRole"
  std::string Name;
  std::string Namespace;  // empty for a cluster role
  std::vector<Rule> Rules;
};

struct BindingSubject {
  std::string Kind;
  std::string Name;
  std::string Namespace;
};

struct Binding {
  std::string Kind;  // "RoleBinding" or "ClusterRoleBinding"
  std::string Name;
  std::string Namespace;  // empty for a cluster role binding
  std::string RoleKind;
  std::string RoleName;
  std::vector<BindingSubject> Subjects;
};

// One kind of RBAC object the snapshot could not read: cluster-wide
// (`Namespace` empty) or, for Roles and RoleBindings, in one namespace.
struct UnreadKind {
  std::string Kind;  // "Role", "ClusterRole", "RoleBinding" or "ClusterRoleBinding"
  std::string Namespace;
  std::string Error;  // the server's words
};

struct Snapshot {
  std::vector<Role> Roles;
  std::vector<Binding> Bindings;
  std::vector<std::string> Namespaces;
  std::vector<std::string> Warnings;  // what could not be read
  std::vector<UnreadKind> Unread;
};

// Used as given: nothing is trimmed.
struct Operation {
  std::string Namespace;
  std::string Verb;
  std::string APIGroup;
  std::string Resource;
  std::string Subresource;
  std::string ResourceName;
  std::string NonResourceURL;
  bool ClusterScoped = false;
};

namespace scope {
inline constexpr const char* cluster = "cluster";
inline constexpr const char* ns = "namespace";
}  // namespace scope

// One rule as granted to the subject through one binding.
struct RuleEvidence {
  std::vector<std::string> Verbs;
  std::vector<std::string> APIGroups;
  std::vector<std::string> Resources;
  std::vector<std::string> ResourceNames;
  std::vector<std::string> NonResourceURLs;
  std::string Scope;      // "cluster" or "namespace"
  std::string Namespace;  // the binding's; empty for scope "cluster"
  std::string BindingKind;
  std::string BindingName;
  std::string RoleKind;
  std::string RoleName;
  int RuleIndex = 0;  // position in the role's rules
};

// A binding that applies to the subject and whose role exists.
struct BindingEvidence {
  std::string Kind;
  std::string Name;
  std::string Namespace;
  std::string RoleKind;
  std::string RoleName;
  std::vector<BindingSubject> Subjects;
};

struct NamespaceAccess {
  std::string Namespace;
  bool ClusterWide = false;  // some cluster-scoped grant applies
  int RuleCount = 0;
  std::vector<std::string> Verbs;  // distinct, sorted
};

namespace review_kind {
inline constexpr const char* subject = "SubjectAccessReview";
// Asked with the context's own credentials, which every authenticated user
// may do, about the current identity.
inline constexpr const char* self = "SelfSubjectAccessReview";
}  // namespace review_kind

// The API server's own answer to the same question.
struct AccessReview {
  bool Allowed = false;
  bool Authoritative = false;
  std::string Reason;
  std::string EvaluationError;
  std::string Kind = review_kind::subject;
};

// The rules the API server reports for the current identity in one
// namespace (cluster-wide ones included). Resource rules carry no URLs and
// non-resource rules only verbs and URLs.
struct RulesReview {
  std::string Namespace;
  std::vector<Rule> Rules;
  bool Incomplete = false;
  std::string EvaluationError;
};

struct Effective {
  permissions::Subject Subject;
  std::vector<RuleEvidence> ClusterRules;
  std::vector<RuleEvidence> NamespaceRules;
  std::vector<NamespaceAccess> Namespaces;
  std::vector<BindingEvidence> Bindings;
  std::vector<std::string> Warnings;
  std::chrono::system_clock::time_point GeneratedAt;
  std::optional<RulesReview> ServerRules;  // set only by the service, for the current identity
};

namespace reason {
inline constexpr const char* allowed = "allowed";
inline constexpr const char* no_subject_binding = "no_subject_binding";
inline constexpr const char* namespace_mismatch = "namespace_mismatch";
inline constexpr const char* cluster_scope_mismatch = "cluster_scope_mismatch";
inline constexpr const char* no_matching_rule = "no_matching_rule";
inline constexpr const char* sar_denied = "sar_denied";
inline constexpr const char* sar_allowed = "sar_allowed";
// The bindings that could grant it could not be read and the server's
// review did not answer: no one can tell.
inline constexpr const char* cannot_read_rbac = "cannot_read_rbac";
}  // namespace reason

struct Decision {
  // Absent when it cannot be told (reason "cannot_read_rbac"); the
  // evaluator always sets it.
  std::optional<bool> Allowed;
  std::string Reason;
  std::string Summary;
  std::vector<RuleEvidence> MatchedRules;
  std::vector<BindingEvidence> MatchedBindings;
  std::optional<AccessReview> SAR;  // set only by the service
  std::vector<std::string> Warnings;
  // The rule a role would need to grant the operation, when none does.
  std::optional<Rule> MissingRule;
  // What the server refused, when it cannot be told.
  std::vector<std::string> Refused;
};

}  // namespace lumavane::domain::permissions
