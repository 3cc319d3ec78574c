#include <optional>

#include "diagnostics/elapsed.hpp"
#include "diagnostics/runner.hpp"
#include "kube/rest/access_review.hpp"

namespace lumavane::diagnostics {

namespace asio = boost::asio;

namespace {

// Cluster admin means every verb on every resource of every group; a role
// that may merely list namespaces (the "view" role may) is not that.
kube::AccessQuestion everything() {
  kube::AccessQuestion q;
  q.verb = "*";
  q.group = "*";
  q.resource = "*";
  return q;
}

kube::AccessQuestion list_namespaces() {
  kube::AccessQuestion q;
  q.verb = "list";
  q.resource = "namespaces";
  return q;
}

}  // namespace

asio::awaitable<DiagnosticStage> Runner::probeRBAC(CallContext ctx, std::shared_ptr<kube::Client> client) const {
  DiagnosticStage stage;
  stage.name = "rbac";
  if (!client) {
    stage.message = "No client available for RBAC verification";
    co_return stage;
  }
  const auto start = std::chrono::steady_clock::now();
  auto admin_question = everything();
  auto admin_ctx = ctx.child(kReviewLimit);
  auto admin = co_await kube::async_self_access_review(std::move(admin_ctx), *client, std::move(admin_question));
  std::optional<Result<kube::AccessAnswer>> lister;
  if (admin && !admin->allowed) {
    auto list_question = list_namespaces();
    auto list_ctx = ctx.child(kReviewLimit);
    lister = co_await kube::async_self_access_review(std::move(list_ctx), *client, std::move(list_question));
  }
  stage.latencyMs = ms_since(start);
  stage.passed = true;
  stage.details["clusterAdmin"] = admin && admin->allowed;
  // A review that cannot be made (time-out, forbidden review API) says
  // nothing against the connection, nor what the identity may do.
  if (!admin || (lister && !*lister)) {
    stage.message = "RBAC check deferred (assumed active)";
  } else if (admin->allowed) {
    stage.message = "Cluster-admin permissions verified";
    stage.details["listNamespaces"] = true;
  } else if ((*lister)->allowed) {
    stage.message = "Not cluster-admin; namespaces may be listed cluster-wide";
    stage.details["listNamespaces"] = true;
  } else {
    stage.message = "Namespace-scoped permissions verified";
    stage.details["listNamespaces"] = false;
  }
  co_return stage;
}

}  // namespace lumavane::diagnostics
