#pragma once
// The permissions methods' params and results as they go on the wire, in
// the members' wire order, and the conversions from the domain records.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "domain/permissions/types.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"

namespace lumavane::rpc::permissions {

namespace dp = domain::permissions;

struct SubjectRequest {
  std::string kind;
  std::string name;
  std::string ns;
  std::vector<std::string> groups;
  template <class V>
  static void members(V& v, SubjectRequest& r) {
    v("kind", r.kind);
    v("name", r.name);
    v("namespace", r.ns);
    v("groups", r.groups);
  }
};

struct OperationRequest {
  std::string ns, verb, apiGroup, resource, subresource, resourceName, nonResourceURL;
  bool clusterScoped = false;
  template <class V>
  static void members(V& v, OperationRequest& r) {
    v("namespace", r.ns);
    v("verb", r.verb);
    v("apiGroup", r.apiGroup);
    v("resource", r.resource);
    v("subresource", r.subresource);
    v("resourceName", r.resourceName);
    v("nonResourceURL", r.nonResourceURL);
    v("clusterScoped", r.clusterScoped);
  }
  dp::Operation operation() const {
    return {ns, verb, apiGroup, resource, subresource, resourceName, nonResourceURL, clusterScoped};
  }
};

struct EffectiveParams {
  std::string contextName;
  SubjectRequest subject;
  std::string ns;  // where the current identity's own rules are asked for
  template <class V>
  static void members(V& v, EffectiveParams& p) {
    v("contextName", p.contextName);
    v("subject", p.subject);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const EffectiveParams& p) {
    c.bounded("contextName", p.contextName);
    c.bounded("subject.name", p.subject.name);
    c.optional_namespace("subject.namespace", c.trimmed(p.subject.ns), {});
    c.optional_namespace("namespace", c.trimmed(p.ns));
  }
};

struct ExplainParams {
  std::string contextName;
  SubjectRequest subject;
  OperationRequest operation;
  template <class V>
  static void members(V& v, ExplainParams& p) {
    v("contextName", p.contextName);
    v("subject", p.subject);
    v("operation", p.operation);
  }
  template <class C>
  static void checks(C& c, const ExplainParams& p) {
    c.bounded("contextName", p.contextName);
    c.bounded("subject.name", p.subject.name);
    c.optional_namespace("subject.namespace", c.trimmed(p.subject.ns), {});
    c.optional_namespace("operation.namespace", c.trimmed(p.operation.ns));
    c.bounded("operation.resourceName", p.operation.resourceName);
    c.bounded("operation.nonResourceURL", p.operation.nonResourceURL);
  }
};

struct CurrentIdentityParams {
  std::string contextName;
  template <class V>
  static void members(V& v, CurrentIdentityParams& p) {
    v("contextName", p.contextName);
  }
  template <class C>
  static void checks(C& c, const CurrentIdentityParams& p) {
    c.bounded("contextName", p.contextName);
  }
};

struct SubjectResponse {
  std::string kind, name, ns;
  std::vector<std::string> groups;
  template <class V>
  static void members(V& v, SubjectResponse& r) {
    v("kind", r.kind);
    v("name", r.name);
    v("namespace", r.ns, json::omit_empty);
    v("groups", r.groups, json::omit_empty);
  }
};

struct RuleEvidenceResponse {
  dp::RuleEvidence e;
  template <class V>
  static void members(V& v, RuleEvidenceResponse& r) {
    v("verbs", r.e.Verbs);
    v("apiGroups", r.e.APIGroups);
    v("resources", r.e.Resources);
    v("resourceNames", r.e.ResourceNames);
    v("nonResourceURLs", r.e.NonResourceURLs);
    v("scope", r.e.Scope);
    v("namespace", r.e.Namespace, json::omit_empty);
    v("bindingKind", r.e.BindingKind);
    v("bindingName", r.e.BindingName);
    v("roleKind", r.e.RoleKind);
    v("roleName", r.e.RoleName);
    v("ruleIndex", r.e.RuleIndex);
  }
};

struct NamespaceAccessResponse {
  dp::NamespaceAccess a;
  template <class V>
  static void members(V& v, NamespaceAccessResponse& r) {
    v("namespace", r.a.Namespace);
    v("clusterWide", r.a.ClusterWide);
    v("ruleCount", r.a.RuleCount);
    v("verbs", r.a.Verbs);
  }
};

struct BindingSubjectResponse {
  dp::BindingSubject s;
  template <class V>
  static void members(V& v, BindingSubjectResponse& r) {
    v("kind", r.s.Kind);
    v("name", r.s.Name);
    v("namespace", r.s.Namespace, json::omit_empty);
  }
};

struct BindingEvidenceResponse {
  std::string kind, name, ns, roleKind, roleName;
  std::vector<BindingSubjectResponse> subjects;
  template <class V>
  static void members(V& v, BindingEvidenceResponse& r) {
    v("kind", r.kind);
    v("name", r.name);
    v("namespace", r.ns, json::omit_empty);
    v("roleKind", r.roleKind);
    v("roleName", r.roleName);
    v("subjects", r.subjects);
  }
};

struct AccessReviewResponse {
  dp::AccessReview a;
  template <class V>
  static void members(V& v, AccessReviewResponse& r) {
    v("allowed", r.a.Allowed);
    v("authoritative", r.a.Authoritative);
    v("reason", r.a.Reason, json::omit_empty);
    v("evaluationError", r.a.EvaluationError, json::omit_empty);
    v("kind", r.a.Kind);
  }
};

struct RuleResponse {
  dp::Rule r;
  template <class V>
  static void members(V& v, RuleResponse& x) {
    v("verbs", x.r.Verbs);
    v("apiGroups", x.r.APIGroups);
    v("resources", x.r.Resources);
    v("resourceNames", x.r.ResourceNames);
    v("nonResourceURLs", x.r.NonResourceURLs);
  }
};

struct RulesReviewResponse {
  std::string ns;
  std::vector<RuleResponse> rules;
  bool incomplete = false;
  std::string evaluationError;
  template <class V>
  static void members(V& v, RulesReviewResponse& r) {
    v("namespace", r.ns, json::omit_empty);
    v("rules", r.rules);
    v("incomplete", r.incomplete);
    v("evaluationError", r.evaluationError, json::omit_empty);
  }
};

struct EffectiveResponse {
  SubjectResponse subject;
  std::vector<RuleEvidenceResponse> clusterRules, namespaceRules;
  std::vector<NamespaceAccessResponse> namespaces;
  std::vector<BindingEvidenceResponse> bindings;
  std::vector<std::string> warnings;
  std::string generatedAt;
  std::optional<RulesReviewResponse> serverRules;
  template <class V>
  static void members(V& v, EffectiveResponse& r) {
    v("subject", r.subject);
    v("clusterRules", r.clusterRules);
    v("namespaceRules", r.namespaceRules);
    v("namespaces", r.namespaces);
    v("bindings", r.bindings);
    v("warnings", r.warnings);
    v("generatedAt", r.generatedAt);
    v("serverRules", r.serverRules, json::omit_empty);
  }
};

struct DecisionResponse {
  std::optional<bool> allowed;  // absent when it cannot be told
  std::string reason, summary;
  std::vector<RuleEvidenceResponse> matchedRules;
  std::vector<BindingEvidenceResponse> matchedBindings;
  std::optional<AccessReviewResponse> sar;
  std::vector<std::string> warnings;
  std::optional<RuleResponse> missingRule;
  std::vector<std::string> refused;
  template <class V>
  static void members(V& v, DecisionResponse& r) {
    v("allowed", r.allowed, json::omit_empty);
    v("reason", r.reason);
    v("summary", r.summary);
    v("matchedRules", r.matchedRules);
    v("matchedBindings", r.matchedBindings);
    v("sar", r.sar, json::omit_empty);
    v("warnings", r.warnings);
    v("missingRule", r.missingRule, json::omit_empty);
    v("refused", r.refused, json::omit_empty);
  }
};

// The subject as the caller sent it; a kind other than exactly User, Group
// or ServiceAccount is refused as "unsupported subject kind %q".
Result<dp::Subject> toSubject(const SubjectRequest& r);

// The identity as reported: groups as they are, no namespace.
SubjectResponse subjectResponse(const dp::Subject& s);
// The subject with its effective groups, so the implicit system groups show.
EffectiveResponse effectiveToResponse(const dp::Effective& e);
DecisionResponse decisionToResponse(const dp::Decision& d);

}  // namespace lumavane::rpc::permissions
