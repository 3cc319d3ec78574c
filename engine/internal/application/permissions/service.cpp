#include "application/permissions/service.hpp"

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
  if (!review.Allowed && d.Allowed) {
    d.Allowed = false;
    d.Reason = domain::reason::sar_denied;
    d.Summary =
        "The Kubernetes authorizer denied this operation despite a locally matching rule. Check admission, "
        "authorizers, or group membership.";
  } else if (!review.Allowed && !review.Reason.empty()) {
    d.Summary += " Kubernetes reason: " + review.Reason;
  } else if (review.Allowed && !d.Allowed) {
    d.Allowed = true;
    d.Reason = domain::reason::sar_allowed;
    d.Summary = "The Kubernetes authorizer allowed this operation; local RBAC evidence did not find the granting path.";
    // The authorizer names the binding and role that granted it.
    if (!review.Reason.empty()) d.Summary += " Kubernetes reason: " + review.Reason;
  }
}

}  // namespace

asio::awaitable<bool> Service::async_isCurrentIdentity(CallContext ctx, const std::string& contextName,
                                                       const domain::Subject& subject) {
  if (!reviewer_ || !identities_ || subject.Kind == sk::group) co_return false;
  // Unknown counts as someone else: the review of others still answers.
  auto identity = co_await identities_->async_CurrentIdentity(std::move(ctx), contextName);
  co_return identity.ok() && domain::IsIdentity(subject, *identity);
}

asio::awaitable<Result<domain::Effective>> Service::async_Effective(CallContext ctx, std::string contextName,
                                                                    domain::Subject subject, std::string ns) {
  if (auto valid = validateSubject(subject); !valid) co_return std::move(valid).error();
  const bool self = co_await async_isCurrentIdentity(ctx, contextName, subject);
  auto snapshot = co_await snapshots_->async_ReadSnapshot(ctx, contextName);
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
  const bool self = co_await async_isCurrentIdentity(ctx, contextName, subject);
  auto snapshot = co_await snapshots_->async_ReadSnapshot(ctx, contextName);
  if (!snapshot) co_return std::move(snapshot).error();
  auto decision = domain::Explain(subject, operation, *snapshot);
  if (!reviewer_) {
    decision.Warnings.emplace_back(
        "SubjectAccessReview is not configured; the decision is based on local RBAC rules only.");
    co_return decision;
  }
  auto asked = self ? reviewer_->async_ReviewSelf(std::move(ctx), std::move(contextName), operation)
                    : reviewer_->async_Review(std::move(ctx), std::move(contextName), subject, operation);
  auto review = co_await std::move(asked);
  if (!review) {
    decision.Warnings.push_back(std::string(self ? domain::review_kind::self : domain::review_kind::subject) +
                                " could not be completed: " + review.error().text());
    co_return decision;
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
