#include "domain/permissions/evaluator.hpp"

#include <algorithm>
#include <set>

#include "domain/shared/text.hpp"
#include "errors/quoted.hpp"

namespace lumavane::domain::permissions {

namespace {

using Strings = std::vector<std::string>;

bool contains(const Strings& list, const std::string& value) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s == "*" || s == value; });
}

bool containsExactly(const Strings& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Trimmed, without blanks and repeats, first occurrence kept.
Strings uniqueStrings(const Strings& list) {
  Strings out;
  std::set<std::string> seen;
  for (const auto& entry : list) {
    auto s = shared::TrimSpace(entry);
    if (s.empty() || !seen.insert(s).second) continue;
    out.push_back(std::move(s));
  }
  return out;
}

Strings uniqueSorted(Strings list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

// "*/<sub-resource>" grants that sub-resource of every resource; no other
// entry is a pattern.
bool resourceMatches(const Strings& resources, const std::string& combined, const std::string& subresource) {
  for (const auto& r : resources) {
    if (r == "*" || r == combined) return true;
    if (!subresource.empty() && r.size() == subresource.size() + 2 && r.starts_with("*/") && r.ends_with(subresource))
      return true;
  }
  return false;
}

// A URL entry ending in "*" covers every path that begins with the rest.
bool urlMatches(const Strings& urls, const std::string& url) {
  for (const auto& u : urls) {
    if (u == "*" || u == url) return true;
    if (u.ends_with('*')) {
      const auto stem = std::string_view(u).substr(0, u.find_last_not_of('*') + 1);
      if (url.starts_with(stem)) return true;
    }
  }
  return false;
}

bool bindingMatchesSubject(const Binding& binding, const Identity& who) {
  for (const auto& s : binding.Subjects) {
    if (s.Kind == subject_kind::user) {
      if (!who.User.empty() && s.Name == who.User) return true;
    } else if (s.Kind == subject_kind::group) {
      if (containsExactly(who.Groups, s.Name)) return true;
    } else if (s.Kind == subject_kind::service_account) {
      // An account named without a namespace belongs to the binding's
      // namespace; a cluster role binding has none to lend.
      const std::string& ns = s.Namespace.empty() ? binding.Namespace : s.Namespace;
      if (!ns.empty() && who.User == "system:serviceaccount:" + ns + ":" + s.Name) return true;
    }
  }
  return false;
}

const Role* findRole(const Snapshot& snapshot, const Binding& binding) {
  for (const auto& role : snapshot.Roles) {
    if (role.Kind != binding.RoleKind || role.Name != binding.RoleName) continue;
    if (binding.RoleKind != "ClusterRole" && role.Namespace != binding.Namespace) continue;
    return &role;
  }
  return nullptr;
}

void verbsFor(const std::vector<RuleEvidence>& rules, Strings& into) {
  for (const auto& r : rules) into.insert(into.end(), r.Verbs.begin(), r.Verbs.end());
}

std::vector<NamespaceAccess> buildNamespaceAccess(const std::set<std::string>& namespaces, const Effective& e) {
  std::vector<NamespaceAccess> out;
  for (const auto& ns : namespaces) {
    NamespaceAccess access{ns, false, 0, {}};
    if (!e.ClusterRules.empty()) {
      access.ClusterWide = true;
      access.RuleCount = static_cast<int>(e.ClusterRules.size());
      verbsFor(e.ClusterRules, access.Verbs);
    }
    for (const auto& r : e.NamespaceRules) {
      if (r.Namespace != ns) continue;
      ++access.RuleCount;
      access.Verbs.insert(access.Verbs.end(), r.Verbs.begin(), r.Verbs.end());
    }
    if (access.RuleCount == 0) continue;
    access.Verbs = uniqueSorted(std::move(access.Verbs));
    out.push_back(std::move(access));
  }
  return out;
}

bool ruleEvidenceMatches(const RuleEvidence& r, const Operation& op) {
  return MatchesRule(Rule{r.Verbs, r.APIGroups, r.Resources, r.ResourceNames, r.NonResourceURLs}, op);
}

std::vector<RuleEvidence> matchingRules(const Effective& e, const Operation& op) {
  std::vector<RuleEvidence> out;
  for (const auto& r : e.ClusterRules) {
    if (ruleEvidenceMatches(r, op)) out.push_back(r);
  }
  // A path is asked about outside any namespace, and a role binding grants
  // only inside its own.
  if (op.ClusterScoped || !op.NonResourceURL.empty()) return out;
  for (const auto& r : e.NamespaceRules) {
    if (r.Namespace == op.Namespace && ruleEvidenceMatches(r, op)) out.push_back(r);
  }
  return out;
}

std::vector<RuleEvidence> matchingRulesAnyNamespace(const Effective& e, const Operation& op) {
  std::vector<RuleEvidence> out;
  for (const auto* list : {&e.ClusterRules, &e.NamespaceRules}) {
    for (const auto& r : *list) {
      if (ruleEvidenceMatches(r, op)) out.push_back(r);
    }
  }
  return out;
}

std::vector<BindingEvidence> bindingEvidenceForRules(const std::vector<BindingEvidence>& bindings,
                                                     const std::vector<RuleEvidence>& rules) {
  std::vector<BindingEvidence> out;
  std::set<std::string> taken;
  for (const auto& r : rules) {
    if (!taken.insert(r.BindingKind + "/" + r.BindingName).second) continue;
    auto it = std::find_if(bindings.begin(), bindings.end(), [&](const BindingEvidence& b) {
      return b.Kind == r.BindingKind && b.Name == r.BindingName;
    });
    if (it != bindings.end()) out.push_back(*it);
  }
  return out;
}

std::string subjectDescription(const Subject& s) {
  if (s.Kind == subject_kind::service_account) return "ServiceAccount " + s.Namespace + "/" + s.Name;
  return s.Kind + " " + s.Name;
}

std::string operationDescription(const Operation& op) {
  if (!op.NonResourceURL.empty()) return op.NonResourceURL;
  std::string out = op.Resource;
  if (!op.Subresource.empty()) out += "/" + op.Subresource;
  if (!op.ResourceName.empty()) out += "/" + op.ResourceName;
  return out;
}

// A path has no namespace, whatever the caller sent with it.
std::string displayNamespace(const Operation& op) {
  return op.Namespace.empty() || !op.NonResourceURL.empty() ? "cluster scope" : op.Namespace;
}

// The rule a role would need, as it would be written in the role.
Rule missingRule(const Operation& op) {
  if (!op.NonResourceURL.empty()) return Rule{{op.Verb}, {}, {}, {}, {op.NonResourceURL}};
  std::string resource = op.Resource;
  if (!op.Subresource.empty()) resource += "/" + op.Subresource;
  Rule rule{{op.Verb}, {op.APIGroup}, {resource}, {}, {}};
  if (!op.ResourceName.empty()) rule.ResourceNames.push_back(op.ResourceName);
  return rule;
}

std::string listText(const char* key, const Strings& values) {
  std::string out = std::string(key) + ": [";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + lumavane::quoted(values[i]);
  return out + "]";
}

std::string ruleText(const Rule& r) {
  std::vector<std::string> parts;
  if (!r.NonResourceURLs.empty()) {
    parts.push_back(listText("nonResourceURLs", r.NonResourceURLs));
  } else {
    parts.push_back(listText("apiGroups", r.APIGroups));
    parts.push_back(listText("resources", r.Resources));
    if (!r.ResourceNames.empty()) parts.push_back(listText("resourceNames", r.ResourceNames));
  }
  parts.push_back(listText("verbs", r.Verbs));
  std::string out = "{";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + "}";
}

// The subject's bindings that could grant the operation: cluster role
// bindings, and for an operation in a namespace the role bindings there.
// With `partly` (some of the binding lists that apply could not be read)
// none found names only the bindings read.
std::string boundHere(const std::vector<BindingEvidence>& bindings, const Operation& op, bool partly) {
  constexpr std::size_t kNamed = 5;
  const bool in_namespace = !op.ClusterScoped && op.NonResourceURL.empty();
  std::vector<std::string> named;
  for (const auto& b : bindings) {
    const bool cluster = b.Kind == "ClusterRoleBinding";
    if (!cluster && !(in_namespace && b.Namespace == op.Namespace)) continue;
    named.push_back(b.Kind + " " + b.Name + " (" + b.RoleKind + " " + b.RoleName + ")");
  }
  if (named.empty()) {
    const std::string its = partly ? "None of its bindings that could be read" : "None of its bindings";
    return " " + its + (in_namespace ? " applies there." : " is cluster-wide.");
  }
  std::string out = in_namespace ? " Its bindings that apply there: " : " Its cluster-wide bindings: ";
  for (std::size_t i = 0; i < named.size() && i < kNamed; ++i) out += (i ? ", " : "") + named[i];
  if (named.size() > kNamed) out += " and " + std::to_string(named.size() - kNamed) + " more";
  return out + ".";
}

std::string firstRuleSource(const std::vector<RuleEvidence>& rules) {
  if (rules.empty()) return "a matched role";
  const auto& r = rules.front();
  if (r.Scope == scope::cluster) return r.BindingKind + " " + r.BindingName;
  return r.BindingKind + " " + r.BindingName + " in namespace " + r.Namespace;
}

}  // namespace

Strings Subject::EffectiveGroups() const {
  Strings groups = Groups;
  if (Kind == subject_kind::user) {
    groups.emplace_back(Name == "system:anonymous" ? "system:unauthenticated" : "system:authenticated");
  } else if (Kind == subject_kind::service_account) {
    groups.emplace_back("system:serviceaccounts");
    groups.push_back("system:serviceaccounts:" + Namespace);
    groups.emplace_back("system:authenticated");
  }
  return uniqueStrings(groups);
}

std::string Subject::UserName() const {
  if (Kind == subject_kind::service_account) return "system:serviceaccount:" + Namespace + ":" + Name;
  return Name;
}

Identity Subject::AuthorizerIdentity() const {
  if (Kind != subject_kind::group) return {UserName(), EffectiveGroups()};
  auto groups = EffectiveGroups();
  groups.push_back(Name);
  return {"", uniqueStrings(groups)};
}

Effective BuildEffective(const Subject& subject, const Snapshot& snapshot, std::chrono::system_clock::time_point now) {
  Effective e;
  e.Subject = subject;
  e.Warnings = snapshot.Warnings;
  e.GeneratedAt = now;
  std::set<std::string> namespaces(snapshot.Namespaces.begin(), snapshot.Namespaces.end());
  const Identity who = subject.AuthorizerIdentity();
  for (const auto& binding : snapshot.Bindings) {
    if (!bindingMatchesSubject(binding, who)) continue;
    const Role* role = findRole(snapshot, binding);
    if (role == nullptr) {
      e.Warnings.push_back(binding.Kind + " " + binding.Name + " references missing " + binding.RoleKind + "/" +
                           binding.RoleName + ".");
      continue;
    }
    const bool cluster = binding.Kind == "ClusterRoleBinding";
    if (!cluster && !binding.Namespace.empty()) namespaces.insert(binding.Namespace);
    auto& into = cluster ? e.ClusterRules : e.NamespaceRules;
    for (std::size_t k = 0; k < role->Rules.size(); ++k) {
      const auto& rule = role->Rules[k];
      into.push_back(RuleEvidence{rule.Verbs, rule.APIGroups, rule.Resources, rule.ResourceNames, rule.NonResourceURLs,
                                  cluster ? scope::cluster : scope::ns, cluster ? std::string() : binding.Namespace,
                                  binding.Kind, binding.Name, binding.RoleKind, binding.RoleName, static_cast<int>(k)});
    }
    e.Bindings.push_back(BindingEvidence{binding.Kind, binding.Name, binding.Namespace, binding.RoleKind,
                                         binding.RoleName, binding.Subjects});
  }
  e.Namespaces = buildNamespaceAccess(namespaces, e);
  return e;
}

bool MatchesRule(const Rule& rule, const Operation& op) {
  if (!contains(rule.Verbs, op.Verb)) return false;
  if (!op.NonResourceURL.empty()) return urlMatches(rule.NonResourceURLs, op.NonResourceURL);
  // An empty group list grants no group, the core one included.
  if (!contains(rule.APIGroups, op.APIGroup)) return false;
  std::string combined = op.Resource;
  if (!op.Subresource.empty()) combined += "/" + op.Subresource;
  if (!resourceMatches(rule.Resources, combined, op.Subresource)) return false;
  // A listed name is a name: "*" there is no wildcard.
  return rule.ResourceNames.empty() || containsExactly(rule.ResourceNames, op.ResourceName);
}

bool IsIdentity(const Subject& subject, const Subject& identity) {
  if (subject.Kind == subject_kind::group) return false;
  const auto name = shared::TrimSpace(identity.Name);
  return !name.empty() && subject.UserName() == name;
}

std::vector<UnreadKind> UnreadFor(const Snapshot& snapshot, const Operation& op) {
  const bool in_namespace = !op.ClusterScoped && op.NonResourceURL.empty();
  std::vector<UnreadKind> out;
  for (const auto& u : snapshot.Unread) {
    const bool cluster_kind = u.Kind == "ClusterRole" || u.Kind == "ClusterRoleBinding";
    if (cluster_kind || (in_namespace && (u.Namespace.empty() || u.Namespace == op.Namespace))) out.push_back(u);
  }
  return out;
}

void MarkCannotTell(Decision& d, const Subject& subject, const Operation& op, const std::vector<UnreadKind>& unread,
                    const std::string& reviewKind, const std::string& reviewError) {
  d.Allowed.reset();
  d.Reason = reason::cannot_read_rbac;
  const bool in_namespace = !op.ClusterScoped && op.NonResourceURL.empty();
  d.Summary =
      "Cannot tell whether " + subjectDescription(subject) + " can " + op.Verb + " " + operationDescription(op) +
      (in_namespace ? " in namespace " + lumavane::quoted(displayNamespace(op)) : "") +
      ": the RBAC objects that could grant it cannot be read, and the " + reviewKind + " could not be completed.";
  d.MissingRule.reset();
  d.Refused.clear();
  for (const auto& u : unread) {
    const std::string where = u.Namespace.empty() ? (u.Kind.starts_with("Cluster") ? "" : " cluster-wide")
                                                  : " in namespace " + lumavane::quoted(u.Namespace);
    d.Refused.push_back(u.Kind + "s" + where + ": " + u.Error);
  }
  d.Refused.push_back(reviewKind + ": " + reviewError);
}

Decision Explain(const Subject& subject, const Operation& op, const Snapshot& snapshot) {
  // The clock is not needed for a decision.
  const Effective e = BuildEffective(subject, snapshot, {});
  Decision d;
  d.Warnings = e.Warnings;
  d.MatchedRules = matchingRules(e, op);
  const bool allowed = !d.MatchedRules.empty();
  d.Allowed = allowed;
  const std::string who = subjectDescription(subject);
  if (allowed) {
    d.Reason = reason::allowed;
    d.Summary =
        who + " can " + op.Verb + " " + operationDescription(op) + " via " + firstRuleSource(d.MatchedRules) + ".";
    d.MatchedBindings = bindingEvidenceForRules(e.Bindings, d.MatchedRules);
    return d;
  }
  const auto anywhere = matchingRulesAnyNamespace(e, op);
  d.MatchedBindings = bindingEvidenceForRules(e.Bindings, anywhere);
  d.MissingRule = missingRule(op);
  const std::string missing = " Missing rule: " + ruleText(*d.MissingRule) + ".";
  // Bindings that could not be read are not said to be missing.
  const auto unread = UnreadFor(snapshot, op);
  const bool partly = std::any_of(unread.begin(), unread.end(), [](const UnreadKind& u) {
    return u.Kind == "RoleBinding" || u.Kind == "ClusterRoleBinding";
  });
  if (e.Bindings.empty()) {
    d.Reason = reason::no_subject_binding;
    d.Summary = std::string("No RoleBinding or ClusterRoleBinding ") + (partly ? "that could be read " : "") +
                "grants permissions to " + who + ".";
  } else if (!anywhere.empty()) {
    d.Reason = reason::namespace_mismatch;
    d.Summary = "A matching permission exists for " + who + ", but not in namespace " +
                lumavane::quoted(displayNamespace(op)) + ". Check the RoleBinding namespace.";
  } else if (op.ClusterScoped) {
    d.Reason = reason::cluster_scope_mismatch;
    d.Summary = who + " has bindings, but none grant " + op.Verb + " for cluster-scoped " + operationDescription(op) +
                "." + boundHere(e.Bindings, op, partly) + missing;
  } else {
    d.Reason = reason::no_matching_rule;
    d.Summary = who + " has bindings, but no rule grants " + op.Verb + " on " + operationDescription(op) +
                " in namespace " + lumavane::quoted(displayNamespace(op)) + "." + boundHere(e.Bindings, op, partly) +
                missing;
  }
  return d;
}

bool ExplainDenialByServerRules(Decision& d, const Subject& subject, const Operation& op, const RulesReview& rules) {
  const bool in_namespace = !op.ClusterScoped && op.NonResourceURL.empty();
  if (!in_namespace || d.Reason != reason::no_subject_binding || !d.Allowed || *d.Allowed) return false;
  if (rules.Rules.empty()) return false;
  for (const auto& rule : rules.Rules) {
    if (MatchesRule(rule, op)) return false;  // the server's rules grant it: not this denial
  }
  // The verbs the identity holds on the same resource there.
  std::set<std::string> verbs;
  for (const auto& rule : rules.Rules) {
    Operation any = op;
    for (const auto& verb : rule.Verbs) {
      any.Verb = verb;
      if (MatchesRule(rule, any)) verbs.insert(verb);
    }
  }
  const std::string what = operationDescription(op);
  const std::string where = lumavane::quoted(displayNamespace(op));
  d.Reason = reason::no_matching_rule;
  d.Summary = subjectDescription(subject) + " holds the rules the API server reports in namespace " + where +
              ", but none grants " + op.Verb + " on " + what + ".";
  if (!verbs.empty()) {
    std::string list;
    for (const auto& v : verbs) list += (list.empty() ? "" : ", ") + v;
    d.Summary += " Its verbs on " + what + " there: " + list + ".";
  }
  d.Summary += " Its bindings could not be read, so the roles that give these rules are not named.";
  if (d.MissingRule) d.Summary += " Missing rule: " + ruleText(*d.MissingRule) + ".";
  return true;
}

}  // namespace lumavane::domain::permissions
