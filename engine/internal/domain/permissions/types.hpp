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

struct Snapshot {
  std::vector<Role> Roles;
  std::vector<Binding> Bindings;
  std::vector<std::string> Namespaces;
  std::vector<std::string> Warnings;  // what could not be read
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

struct Effective {
  permissions::Subject Subject;
  std::vector<RuleEvidence> ClusterRules;
  std::vector<RuleEvidence> NamespaceRules;
  std::vector<NamespaceAccess> Namespaces;
  std::vector<BindingEvidence> Bindings;
  std::vector<std::string> Warnings;
  std::chrono::system_clock::time_point GeneratedAt;
};

// The API server's own answer to the same question.
struct AccessReview {
  bool Allowed = false;
  bool Authoritative = false;
  std::string Reason;
  std::string EvaluationError;
};

namespace reason {
inline constexpr const char* allowed = "allowed";
inline constexpr const char* no_subject_binding = "no_subject_binding";
inline constexpr const char* namespace_mismatch = "namespace_mismatch";
inline constexpr const char* cluster_scope_mismatch = "cluster_scope_mismatch";
inline constexpr const char* no_matching_rule = "no_matching_rule";
inline constexpr const char* sar_denied = "sar_denied";
inline constexpr const char* sar_allowed = "sar_allowed";
}  // namespace reason

struct Decision {
  bool Allowed = false;
  std::string Reason;
  std::string Summary;
  std::vector<RuleEvidence> MatchedRules;
  std::vector<BindingEvidence> MatchedBindings;
  std::optional<AccessReview> SAR;  // set only by the service
  std::vector<std::string> Warnings;
};

}  // namespace lumavane::domain::permissions
