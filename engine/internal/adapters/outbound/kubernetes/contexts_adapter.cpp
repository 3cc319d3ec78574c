/*
 * Answers the contexts module from the cluster manager, turning its summaries into domain
 * contexts. Listing and switching contexts are plain calls wrapped in coroutines; only the
 * namespace listing awaits the manager. That one checks the name, asks for the list and, when this
 * fails, falls back to the context's own namespace with the error text as the reason.
 */
#include "adapters/outbound/kubernetes/contexts_adapter.hpp"

#include "adapters/outbound/kubernetes/context_client.hpp"
#include "cluster/manager.hpp"
#include "domain/shared/errors.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace dc = domain::contexts;

namespace {

shared::ClusterContext to_domain(const cluster::ContextSummary& s) {
  return {s.name, s.cluster, s.server, s.user, s.ns, s.isCurrent, s.provider, s.authType, s.configPath};
}

}  // namespace

asio::awaitable<Result<dc::ListResult>> ContextsAdapter::async_List(CallContext) {
  auto listed = manager_->ListContexts();
  dc::ListResult result;
  result.CurrentContext = std::move(listed.currentContext);
  result.ConfigPath = std::move(listed.configPath);
  result.Contexts.reserve(listed.contexts.size());
  for (const auto& c : listed.contexts) result.Contexts.push_back(to_domain(c));
  co_return result;
}

asio::awaitable<Result<dc::NamespaceList>> ContextsAdapter::async_ListNamespaces(CallContext ctx,
                                                                                 std::string contextName) {
  // An empty name passes here; which context it stands for is looked up only after a listing has
  // failed.
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return std::move(known).error();
  auto listed = co_await manager_->async_ListNamespaces(ctx, contextName);
  if (listed) co_return dc::NamespaceList{std::move(*listed), {}};
  // A context that is not there has no namespace to fall back on.
  const auto name = contextName.empty() ? manager_->GetCurrentContext() : contextName;
  if (name.empty()) co_return shared::NewError(shared::kind::not_found, "no current context");
  // The first check let an empty name through, so the current context's name is checked for the
  // first time here.
  if (auto known = CheckNamedContext(*manager_, name); !known) co_return std::move(known).error();
  // Users who may not list namespaces still work in their own.
  auto own = manager_->GetContextNamespace(contextName);
  // The second field holds the reason for the fallback; it stays empty when the list itself was
  // read.
  co_return dc::NamespaceList{{own.empty() ? "default" : own}, listed.error().text()};
}

asio::awaitable<Result<dc::SwitchResult>> ContextsAdapter::async_Switch(CallContext, std::string contextName) {
  auto switched = manager_->SwitchContext(contextName);
  if (!switched) co_return switched.error();
  co_return dc::SwitchResult{switched->activeContext, to_domain(switched->context), switched->status};
}

std::shared_ptr<ContextsAdapter> NewContextsAdapter(cluster::Manager& manager) {
  return std::make_shared<ContextsAdapter>(manager);
}

}  // namespace lumavane::kubernetes
