#pragma once
// The rows of the four RBAC kinds. The permissions module builds its
// evaluation on these texts and lists, so every list is a list (never null)
// and the kind texts are exact.

#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::access {

namespace bj = boost::json;

inline constexpr std::string_view kRole = "Role";
inline constexpr std::string_view kClusterRole = "ClusterRole";
inline constexpr std::string_view kRoleBinding = "RoleBinding";
inline constexpr std::string_view kClusterRoleBinding = "ClusterRoleBinding";

struct RBACRuleSummary {
  std::vector<std::string> verbs;
  std::vector<std::string> apiGroups;
  std::vector<std::string> resources;
  std::vector<std::string> resourceNames;
  std::vector<std::string> nonResourceURLs;

  template <class V>
  static void members(V& v, RBACRuleSummary& r) {
    v("verbs", r.verbs);
    v("apiGroups", r.apiGroups);
    v("resources", r.resources);
    v("resourceNames", r.resourceNames);
    v("nonResourceURLs", r.nonResourceURLs);
  }
};

struct RBACSubjectSummary {
  std::string kind;  // User, Group or ServiceAccount, as stored
  std::string name;
  std::string ns;

  template <class V>
  static void members(V& v, RBACSubjectSummary& r) {
    v("kind", r.kind);
    v("name", r.name);
    v("namespace", r.ns, json::omit_empty);
  }
};

struct RBACResourceSummary {
  std::string kind;
  rows::ObjectMeta meta;  // ns only for Role and RoleBinding
  std::string roleRef;    // bindings: "<kind>/<name>"
  std::vector<RBACRuleSummary> rules;
  std::vector<RBACSubjectSummary> subjects;

  template <class V>
  static void members(V& v, RBACResourceSummary& r) {
    v("kind", r.kind);
    v("name", r.meta.name);
    v("namespace", r.meta.ns, json::omit_empty);
    v("roleRef", r.roleRef, json::omit_empty);
    v("rules", r.rules);
    v("subjects", r.subjects);
    rows::trailing_meta_members(v, r.meta);
  }
};

RBACResourceSummary convertRole(const bj::value& role, kube::TimePoint now);
RBACResourceSummary convertClusterRole(const bj::value& role, kube::TimePoint now);
RBACResourceSummary convertRoleBinding(const bj::value& binding, kube::TimePoint now);
RBACResourceSummary convertClusterRoleBinding(const bj::value& binding, kube::TimePoint now);

// The rules of a role (`rules` may be null or not a list: no rules).
std::vector<RBACRuleSummary> convertRBACRules(const bj::value* rules);
// The subjects of a binding (`subjects` may be null or not a list: none).
std::vector<RBACSubjectSummary> convertRBACSubjects(const bj::value* subjects);
// The strings of a list, in order; an absent list is an empty one.
std::vector<std::string> nonNilStrings(const bj::value* list);

// Kind, then namespace, then name, byte by byte: ClusterRole,
// ClusterRoleBinding, Role, RoleBinding.
void sortRBACResources(std::vector<RBACResourceSummary>& rows);

}  // namespace lumavane::cluster::access
