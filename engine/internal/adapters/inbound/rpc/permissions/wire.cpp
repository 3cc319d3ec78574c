#include "adapters/inbound/rpc/permissions/wire.hpp"

#include "adapters/inbound/rpc/utc_time.hpp"
#include "domain/shared/errors.hpp"
#include "domain/shared/text.hpp"
#include "errors/quoted.hpp"

namespace lumavane::rpc::permissions {

namespace {

std::vector<RuleEvidenceResponse> rulesResponse(const std::vector<dp::RuleEvidence>& rules) {
  std::vector<RuleEvidenceResponse> out;
  out.reserve(rules.size());
  for (const auto& r : rules) out.push_back({r});
  return out;
}

std::vector<BindingEvidenceResponse> bindingsResponse(const std::vector<dp::BindingEvidence>& bindings) {
  std::vector<BindingEvidenceResponse> out;
  out.reserve(bindings.size());
  for (const auto& b : bindings) {
    BindingEvidenceResponse r{b.Kind, b.Name, b.Namespace, b.RoleKind, b.RoleName, {}};
    r.subjects.reserve(b.Subjects.size());
    for (const auto& s : b.Subjects) r.subjects.push_back({s});
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

Result<dp::Subject> toSubject(const SubjectRequest& r) {
  namespace sk = dp::subject_kind;
  if (r.kind != sk::user && r.kind != sk::group && r.kind != sk::service_account)
    return shared::Validation("unsupported subject kind " + lumavane::quoted(r.kind));
  return dp::Subject{r.kind, r.name, r.ns, r.groups};
}

SubjectResponse subjectResponse(const dp::Subject& s) { return {s.Kind, s.Name, s.Namespace, s.Groups}; }

EffectiveResponse effectiveToResponse(const dp::Effective& e) {
  EffectiveResponse r;
  r.subject = {e.Subject.Kind, e.Subject.Name, e.Subject.Namespace, e.Subject.EffectiveGroups()};
  r.clusterRules = rulesResponse(e.ClusterRules);
  r.namespaceRules = rulesResponse(e.NamespaceRules);
  r.namespaces.reserve(e.Namespaces.size());
  for (const auto& n : e.Namespaces) r.namespaces.push_back({n});
  r.bindings = bindingsResponse(e.Bindings);
  r.warnings = e.Warnings;
  r.generatedAt = utc_rfc3339(e.GeneratedAt);
  if (e.ServerRules) {
    const auto& rules = *e.ServerRules;
    r.serverRules = RulesReviewResponse{rules.Namespace, {}, rules.Incomplete, rules.EvaluationError};
    r.serverRules->rules.reserve(rules.Rules.size());
    for (const auto& rule : rules.Rules) r.serverRules->rules.push_back({rule});
  }
  return r;
}

DecisionResponse decisionToResponse(const dp::Decision& d) {
  DecisionResponse r;
  r.allowed = d.Allowed;
  r.reason = d.Reason;
  r.summary = d.Summary;
  r.matchedRules = rulesResponse(d.MatchedRules);
  r.matchedBindings = bindingsResponse(d.MatchedBindings);
  if (d.SAR) r.sar = AccessReviewResponse{*d.SAR};
  r.warnings = d.Warnings;
  if (d.MissingRule) r.missingRule = RuleResponse{*d.MissingRule};
  r.refused = d.Refused;
  return r;
}

}  // namespace lumavane::rpc::permissions
