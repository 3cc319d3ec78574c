#include "application/permissions/service.hpp"

#include <algorithm>
#include <chrono>

#include "domain/permissions/evaluator.hpp"
#include "domain/shared/errors.hpp"
#include "domain/shared/text.hpp"

namespace lumavane::application::permissions {

namespace asio = boost::asio;
namespace sk = domain::subject_kind;

namespace {

Status validateSubject(const domain::Subject& s) {
  if (s.Kind != sk::user && s.Kind != sk::group && s.Kind != sk::service_account)
    return shared::Validation("subject kind must be User, Group, or ServiceAccount");
  if (shared::TrimSpace(s.Name).empty()) return shared::Validation("subject name is required");
  if (s.Kind == sk::service_account && shared::TrimSpace(s.Namespace).empty())
    return shared::Validation("service account namespace is required");
  return {};
}

Status validateOperation(const domain::Operation& op) {
  if (shared::TrimSpace(op.Verb).empty()) return shared::Validation("operation verb is required");
  if (op.NonResourceURL.empty() && shared::TrimSpace(op.Resource).empty())
    return shared::Validation("operation resource or nonResourceURL is required");
  return {};
}

// The local decision with the review's answer folded in.
void Reconcile(domain::Decision& d, const domain::AccessReview& review) {
  d.SAR = review;
  if (!review.Authoritative) return;
  if (!review.Allowed && *d.Allowed) {
    d.Allowed = false;
    d.Reason = domain::reason::sar_denied;
    d.Summary =
        "The Kubernetes authorizer denied this operation despite a locally matching rule. Check admission, "
        "authorizers, or group membership.";
  } else if (!review.Allowed && !review.Reason.empty()) {
    d.Summary += " Kubernetes reason: " + review.Reason;
  } else if (review.Allowed && !*d.Allowed) {
    d.Allowed = true;
    d.MissingRule.reset();
    d.Reason = domain::reason::sar_allowed;
    d.Summary = "The Kubernetes authorizer allowed this operation; local RBAC evidence did not find the granting path.";
    // The authorizer names the binding and role that granted it.
    if (!review.Reason.empty()) d.Summary += " Kubernetes reason: " + review.Reason;
  }
}

// The subject as the user the server reports, with its groups; a warning
// names the groups given that the user is not in.
domain::Subject asReported(const domain::Subject& subject, const domain::Subject& identity,
                           std::vector<std::string>& warnings) {
  domain::Subject reported = subject;
  reported.Groups = identity.Groups;
  const auto groups = reported.EffectiveGroups();
  std::string missing;
  for (const auto& g : subject.EffectiveGroups()) {
    if (std::find(groups.begin(), groups.end(), g) != groups.end()) continue;
    missing += (missing.empty() ? "" : ", ") + g;
  }
  if (!missing.empty())
    warnings.push_back(
        "The API server answers for the current user as it is, and it is not in these groups: " + missing + ".");
  return reported;
}

// Roles and role bindings stand in from the operation's own namespace when
// they may not be read cluster-wide.
std::string fallbackNamespace(const domain::Operation& op) {
  return op.ClusterScoped || !op.NonResourceURL.empty() ? std::string() : op.Namespace;
}

}  // namespace

asio::awaitable<std::optional<domain::Subject>> Service::async_selfOf(CallContext ctx, const std::string& contextName,
                                                                      const domain::Subject& subject) {
  if (!reviewer_ || !identities_ || subject.Kind == sk::group) co_return std::nullopt;
  // Unknown counts as someone else: the review of others still answers.
  auto identity = co_await identities_->async_CurrentIdentity(std::move(ctx), contextName);
  if (!identity.ok() || !domain::IsIdentity(subject, *identity)) co_return std::nullopt;
  co_return std::move(*identity);
}

asio::awaitable<Result<domain::Effective>> Service::async_Effective(CallContext ctx, std::string contextName,
                                                                    domain::Subject subject, std::string ns) {
  if (auto valid = validateSubject(subject); !valid) co_return std::move(valid).error();
  const auto identity = co_await async_selfOf(ctx, contextName, subject);
  const bool self = identity.has_value();
  // Where Roles and RoleBindings may not be listed cluster-wide, those of
  // the namespace asked about are read (and the context's own, by the
  // reader).
  auto snapshot = co_await snapshots_->async_ReadSnapshot(ctx, contextName, ns);
  if (!snapshot) co_return std::move(snapshot).error();
  auto effective = domain::BuildEffective(subject, *snapshot, std::chrono::system_clock::now());
  if (!self) co_return effective;
  // The server reports rules per namespace and refuses a review without one.
  if (ns.empty()) {
    effective.Warnings.emplace_back("SelfSubjectRulesReview was not asked: no namespace was given.");
    co_return effective;
  }
  auto rules = co_await reviewer_->async_ReviewSelfRules(std::move(ctx), std::move(contextName), std::move(ns));
  if (rules) {
    effective.ServerRules = std::move(*rules);
  } else {
    effective.Warnings.push_back("SelfSubjectRulesReview could not be completed: " + rules.error().text());
  }
  co_return effective;
}

asio::awaitable<Result<domain::Decision>> Service::async_Explain(CallContext ctx, std::string contextName,
                                                                 domain::Subject subject, domain::Operation operation) {
  if (auto valid = validateSubject(subject); !valid) co_return std::move(valid).error();
  if (auto valid = validateOperation(operation); !valid) co_return std::move(valid).error();
  const auto identity = co_await async_selfOf(ctx, contextName, subject);
  const bool self = identity.has_value();
  std::vector<std::string> notes;
  const auto evaluated = self ? asReported(subject, *identity, notes) : subject;
  auto snapshot = co_await snapshots_->async_ReadSnapshot(ctx, contextName, fallbackNamespace(operation));
  if (!snapshot) co_return std::move(snapshot).error();
  auto decision = domain::Explain(evaluated, operation, *snapshot);
  decision.Warnings.insert(decision.Warnings.end(), notes.begin(), notes.end());
  // A grant found is a grant; a denial over unread bindings is a denial
  // only when the server's review says so.
  const auto unread = domain::UnreadFor(*snapshot, operation);
  const bool undecided = !*decision.Allowed && !unread.empty();
  const std::string kind = self ? domain::review_kind::self : domain::review_kind::subject;
  if (!reviewer_) {
    decision.Warnings.emplace_back(
        "SubjectAccessReview is not configured; the decision is based on local RBAC rules only.");
    if (undecided) domain::MarkCannotTell(decision, subject, operation, unread, kind, "not configured");
    co_return decision;
  }
  auto asked = self ? reviewer_->async_ReviewSelf(ctx, contextName, operation)
                    : reviewer_->async_Review(ctx, contextName, subject, operation);
  auto review = co_await std::move(asked);
  if (!review) {
    decision.Warnings.push_back(kind + " could not be completed: " + review.error().text());
    if (undecided) domain::MarkCannotTell(decision, subject, operation, unread, kind, review.error().text());
    co_return decision;
  }
  // A denial over bindings it may not read is told from the rules the
  // server reports for the identity there, not as "no binding".
  const bool unbound = decision.Reason == domain::reason::no_subject_binding;
  if (self && unbound && !unread.empty() && review->Authoritative && !review->Allowed &&
      fallbackNamespace(operation) != "") {
    auto rules = co_await reviewer_->async_ReviewSelfRules(std::move(ctx), std::move(contextName), operation.Namespace);
    if (rules) domain::ExplainDenialByServerRules(decision, subject, operation, *rules);
  }
  Reconcile(decision, *review);
  co_return decision;
}

asio::awaitable<Result<domain::Subject>> Service::async_CurrentIdentity(CallContext ctx, std::string contextName) {
  if (!identities_)
    co_return shared::NewError(shared::kind::internal, "permissions service identity reader is not configured");
  auto identity = co_await identities_->async_CurrentIdentity(std::move(ctx), std::move(contextName));
  if (!identity) co_return std::move(identity).error();
  if (shared::TrimSpace(identity->Name).empty())
    co_return shared::NewError(shared::kind::internal, "cluster returned no identity: authenticated username is empty");
  identity->Kind = sk::user;
  co_return identity;
}

std::shared_ptr<Service> New(std::shared_ptr<SnapshotReader> snapshots, std::shared_ptr<AccessReviewer> reviewer,
                             std::shared_ptr<IdentityReader> identities) {
  return std::make_shared<Service>(std::move(snapshots), std::move(reviewer), std::move(identities));
}

Status Validate(const std::shared_ptr<Service>& service) {
  if (!service || !service->snapshots()) return Error("permissions service snapshot reader is not configured");
  if (!service->identities()) return Error("permissions service identity reader is not configured");
  return {};
}

}  // namespace lumavane::application::permissions
