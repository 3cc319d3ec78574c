#pragma once
// What the permissions service needs from outside: the RBAC snapshot of a
// cluster, the API server's own reviews (optional): of one operation for any
// subject, or for the context's own identity, and that identity's rules in a
// namespace; and the identity the cluster sees for the context's credentials.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/permissions/types.hpp"
#include "errors/result.hpp"

namespace lumavane::application::permissions {

namespace domain = lumavane::domain::permissions;

class SnapshotReader {
 public:
  virtual ~SnapshotReader() = default;
  // `ns`: where Roles and RoleBindings are read when they may not be listed
  // cluster-wide; "" reads them cluster-wide only.
  virtual boost::asio::awaitable<Result<domain::Snapshot>> async_ReadSnapshot(CallContext ctx, std::string contextName,
                                                                              std::string ns) = 0;
};

class AccessReviewer {
 public:
  virtual ~AccessReviewer() = default;
  virtual boost::asio::awaitable<Result<domain::AccessReview>> async_Review(CallContext ctx, std::string contextName,
                                                                            domain::Subject subject,
                                                                            domain::Operation operation) = 0;
  // As the context's own credentials, which need no right to review others.
  virtual boost::asio::awaitable<Result<domain::AccessReview>> async_ReviewSelf(CallContext ctx,
                                                                                std::string contextName,
                                                                                domain::Operation operation) = 0;
  virtual boost::asio::awaitable<Result<domain::RulesReview>> async_ReviewSelfRules(CallContext ctx,
                                                                                    std::string contextName,
                                                                                    std::string ns) = 0;
};

class IdentityReader {
 public:
  virtual ~IdentityReader() = default;
  virtual boost::asio::awaitable<Result<domain::Subject>> async_CurrentIdentity(CallContext ctx,
                                                                                std::string contextName) = 0;
};

}  // namespace lumavane::application::permissions
