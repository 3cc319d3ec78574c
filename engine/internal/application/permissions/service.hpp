#pragma once
// The permissions service: checks the subject and operation, reads a fresh
// RBAC snapshot, evaluates it, and reconciles the local decision with the
// API server's review when a reviewer is present. A subject that names the
// context's own user is that user, whatever groups it was given: the server
// is asked with the user's own credentials, which needs no right to read
// RBAC objects or to review others, and the snapshot is read for the groups
// the server reports. When neither the snapshot nor the review can answer,
// the decision says it cannot tell rather than "denied".

#include <memory>
#include <optional>
#include <string>

#include "application/permissions/ports.hpp"

namespace lumavane::application::permissions {

class Service {
 public:
  Service(std::shared_ptr<SnapshotReader> snapshots, std::shared_ptr<AccessReviewer> reviewer,
          std::shared_ptr<IdentityReader> identities)
      : snapshots_(std::move(snapshots)), reviewer_(std::move(reviewer)), identities_(std::move(identities)) {}

  // For the current identity the server's own rules in `ns` come along.
  boost::asio::awaitable<Result<domain::Effective>> async_Effective(CallContext ctx, std::string contextName,
                                                                    domain::Subject subject, std::string ns);
  boost::asio::awaitable<Result<domain::Decision>> async_Explain(CallContext ctx, std::string contextName,
                                                                 domain::Subject subject, domain::Operation operation);
  // The reported user, as kind "User".
  boost::asio::awaitable<Result<domain::Subject>> async_CurrentIdentity(CallContext ctx, std::string contextName);

  const std::shared_ptr<SnapshotReader>& snapshots() const { return snapshots_; }
  const std::shared_ptr<IdentityReader>& identities() const { return identities_; }

 private:
  // The reported identity when `subject` names it.
  boost::asio::awaitable<std::optional<domain::Subject>> async_selfOf(CallContext ctx, const std::string& contextName,
                                                                      const domain::Subject& subject);

  std::shared_ptr<SnapshotReader> snapshots_;
  std::shared_ptr<AccessReviewer> reviewer_;  // may be absent
  std::shared_ptr<IdentityReader> identities_;
};

std::shared_ptr<Service> New(std::shared_ptr<SnapshotReader> snapshots, std::shared_ptr<AccessReviewer> reviewer,
                             std::shared_ptr<IdentityReader> identities);

// Fails when the service, its snapshot reader or its identity reader is
// missing; the reviewer is optional.
Status Validate(const std::shared_ptr<Service>& service);

}  // namespace lumavane::application::permissions
