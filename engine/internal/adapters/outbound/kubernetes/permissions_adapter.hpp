#pragma once
// The permissions module's ports over the cluster manager: the RBAC snapshot
// (a kind that could not be listed is named in its warnings, so a partial
// snapshot never reads as the whole truth), the API server's
// SubjectAccessReview, SelfSubjectAccessReview and SelfSubjectRulesReview,
// and the SelfSubjectReview of the context's user.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "application/permissions/ports.hpp"

namespace lumavane::cluster {
class Manager;
namespace access {
struct ListRBACResourcesResult;
}
}  // namespace lumavane::cluster

namespace lumavane::kubernetes {

class PermissionsAdapter : public application::permissions::SnapshotReader,
                           public application::permissions::AccessReviewer,
                           public application::permissions::IdentityReader {
 public:
  explicit PermissionsAdapter(cluster::Manager& manager) : manager_(&manager) {}

  // Fails only when the context has no client.
  boost::asio::awaitable<Result<domain::permissions::Snapshot>> async_ReadSnapshot(CallContext ctx,
                                                                                   std::string contextName,
                                                                                   std::string ns) override;
  // Every completed review is authoritative.
  boost::asio::awaitable<Result<domain::permissions::AccessReview>> async_Review(
      CallContext ctx, std::string contextName, domain::permissions::Subject subject,
      domain::permissions::Operation operation) override;
  boost::asio::awaitable<Result<domain::permissions::AccessReview>> async_ReviewSelf(
      CallContext ctx, std::string contextName, domain::permissions::Operation operation) override;
  boost::asio::awaitable<Result<domain::permissions::RulesReview>> async_ReviewSelfRules(CallContext ctx,
                                                                                         std::string contextName,
                                                                                         std::string ns) override;
  boost::asio::awaitable<Result<domain::permissions::Subject>> async_CurrentIdentity(CallContext ctx,
                                                                                     std::string contextName) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
};

std::shared_ptr<PermissionsAdapter> NewPermissionsAdapter(cluster::Manager& manager);

// The adapter's rules, plain functions over the manager's records.
namespace permissions_rules {

// (kind, name) of a "<kind>/<name>" reference; without "/" the whole
// trimmed text is the name and `defaultKind` the kind.
std::pair<std::string, std::string> splitRoleRef(const std::string& reference, const std::string& defaultKind);

// The Roles and RoleBindings of one namespace, read for the kinds the
// cluster-wide lists could not read.
struct NamespaceRead {
  std::string ns;
  const cluster::access::ListRBACResourcesResult* listed;
};

// Roles and bindings in the listed order, with those of each namespace of
// `inNamespaces` in place of a Role or RoleBinding list that failed
// cluster-wide; one warning per empty roleRef and per kind (and namespace)
// that could not be listed, which is also named in Unread when it could not
// be read at all. Namespaces are not filled.
domain::permissions::Snapshot snapshotFromRBAC(const cluster::access::ListRBACResourcesResult& listed,
                                               const std::vector<NamespaceRead>& inNamespaces = {});

// The identity in a SelfSubjectReview answer, or the "internal" error.
Result<domain::permissions::Subject> identityFromReview(const boost::json::value& review);

}  // namespace permissions_rules

}  // namespace lumavane::kubernetes
