/*
 * Checks a context name against the manager before asking for its client, so that a name the
 * manager rejects comes back as a not-found error in the manager's own wording.
 */
#include "adapters/outbound/kubernetes/context_client.hpp"

#include "domain/shared/errors.hpp"

namespace lumavane::kubernetes {

Status CheckNamedContext(const cluster::Manager& manager, const std::string& contextName) {
  if (contextName.empty()) return {};
  if (auto known = manager.CheckContext(contextName); !known) {
    return shared::NewError(shared::kind::not_found, known.error().text());
  }
  return {};
}

Result<cluster::ContextClient> ClientForNamedContext(cluster::Manager& manager, const std::string& contextName) {
  if (auto known = CheckNamedContext(manager, contextName); !known) return std::move(known).error();
  return manager.GetClientForContext(contextName);
}

}  // namespace lumavane::kubernetes
