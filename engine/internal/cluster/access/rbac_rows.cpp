#include "cluster/access/rbac_rows.hpp"

#include <algorithm>
#include <tuple>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::access {

using summary::field;
using summary::string_at;

namespace {

RBACResourceSummary role_row(std::string_view kind, const bj::value& role, kube::TimePoint now, bool namespaced) {
  RBACResourceSummary r;
  r.kind = kind;
  r.meta = rows::object_meta(role, now, rows::UnsetCreation::empty);
  if (!namespaced) r.meta.ns.clear();
  r.rules = convertRBACRules(field(role, {"rules"}));
  return r;
}

RBACResourceSummary binding_row(std::string_view kind, const bj::value& binding, kube::TimePoint now, bool namespaced) {
  RBACResourceSummary r;
  r.kind = kind;
  r.meta = rows::object_meta(binding, now, rows::UnsetCreation::empty);
  if (!namespaced) r.meta.ns.clear();
  r.roleRef = string_at(binding, {"roleRef", "kind"}) + "/" + string_at(binding, {"roleRef", "name"});
  r.subjects = convertRBACSubjects(field(binding, {"subjects"}));
  return r;
}

}  // namespace

RBACResourceSummary convertRole(const bj::value& role, kube::TimePoint now) { return role_row(kRole, role, now, true); }

RBACResourceSummary convertClusterRole(const bj::value& role, kube::TimePoint now) {
  return role_row(kClusterRole, role, now, false);
}

RBACResourceSummary convertRoleBinding(const bj::value& binding, kube::TimePoint now) {
  return binding_row(kRoleBinding, binding, now, true);
}

RBACResourceSummary convertClusterRoleBinding(const bj::value& binding, kube::TimePoint now) {
  return binding_row(kClusterRoleBinding, binding, now, false);
}

std::vector<std::string> nonNilStrings(const bj::value* list) {
  std::vector<std::string> out;
  if (!list || !list->is_array()) return out;
  out.reserve(list->get_array().size());
  for (const auto& item : list->get_array()) {
    if (const auto* s = item.if_string()) out.emplace_back(*s);
  }
  return out;
}

std::vector<RBACRuleSummary> convertRBACRules(const bj::value* rules) {
  std::vector<RBACRuleSummary> out;
  if (!rules || !rules->is_array()) return out;
  out.reserve(rules->get_array().size());
  for (const auto& rule : rules->get_array()) {
    out.push_back({nonNilStrings(field(rule, {"verbs"})), nonNilStrings(field(rule, {"apiGroups"})),
                   nonNilStrings(field(rule, {"resources"})), nonNilStrings(field(rule, {"resourceNames"})),
                   nonNilStrings(field(rule, {"nonResourceURLs"}))});
  }
  return out;
}

std::vector<RBACSubjectSummary> convertRBACSubjects(const bj::value* subjects) {
  std::vector<RBACSubjectSummary> out;
  if (!subjects || !subjects->is_array()) return out;
  out.reserve(subjects->get_array().size());
  for (const auto& s : subjects->get_array()) {
    out.push_back({string_at(s, {"kind"}), string_at(s, {"name"}), string_at(s, {"namespace"})});
  }
  return out;
}

void sortRBACResources(std::vector<RBACResourceSummary>& rows) {
  std::sort(rows.begin(), rows.end(), [](const RBACResourceSummary& a, const RBACResourceSummary& b) {
    return std::tie(a.kind, a.meta.ns, a.meta.name) < std::tie(b.kind, b.meta.ns, b.meta.name);
  });
}

}  // namespace lumavane::cluster::access
