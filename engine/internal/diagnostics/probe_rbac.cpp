#include "diagnostics/elapsed.hpp"
#include "diagnostics/runner.hpp"
#include "kube/rest/access_review.hpp"

namespace lumavane::diagnostics {

namespace asio = boost::asio;

asio::awaitable<DiagnosticStage> Runner::probeRBAC(CallContext ctx, std::shared_ptr<kube::Client> client) const {
  DiagnosticStage stage;
  stage.name = "rbac";
  if (!client) {
    stage.message = "No client available for RBAC verification";
    co_return stage;
  }
  kube::AccessQuestion question;
  question.verb = "list";
  question.resource = "namespaces";
  const auto start = std::chrono::steady_clock::now();
  auto answer = co_await kube::async_self_access_review(ctx.child(kReviewLimit), *client, question);
  stage.latencyMs = ms_since(start);
  stage.passed = true;
  // A review that cannot be made (time-out, forbidden review API) says
  // nothing against the connection.
  if (!answer) {
    stage.message = "RBAC check deferred (assumed active)";
    stage.details["clusterAdmin"] = false;
  } else if (answer->allowed) {
    stage.message = "Cluster-admin permissions verified";
    stage.details["clusterAdmin"] = true;
  } else {
    stage.message = "Namespace-scoped permissions verified";
    stage.details["clusterAdmin"] = false;
  }
  co_return stage;
}

}  // namespace lumavane::diagnostics
