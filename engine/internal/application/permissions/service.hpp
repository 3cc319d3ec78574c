#pragma once
// The permissions service: checks the subject and operation, reads a fresh
// RBAC snapshot, evaluates it, and reconciles the local decision with the
// API server's review when a reviewer is present.

#include <memory>
#include <string>

#include "application/permissions/ports.hpp"

namespace lumavane::application::permissions {

class Service {
 public:
  Service(std::shared_ptr<SnapshotReader> snapshots, std::shared_ptr<AccessReviewer> reviewer,
          std::shared_ptr<IdentityReader> identities)
      : snapshots_(std::move(snapshots)), reviewer_(std::move(reviewer)), identities_(std::move(identities)) {}

  boost::asio::awaitable<Result<domain::Effective>> async_Effective(CallContext ctx, std::string contextName,
                                                                    domain::Subject subject);
  boost::asio::awaitable<Result<domain::Decision>> async_Explain(CallContext ctx, std::string contextName,
                                                                 domain::Subject subject, domain::Operation operation);
  // The reported user, as kind "User".
  boost::asio::awaitable<Result<domain::Subject>> async_CurrentIdentity(CallContext ctx, std::string contextName);

  const std::shared_ptr<SnapshotReader>& snapshots() const { return snapshots_; }
  const std::shared_ptr<IdentityReader>& identities() const { return identities_; }

 private:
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
