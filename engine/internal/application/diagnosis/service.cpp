/*
 * Turns a request for one pod into a diagnosis: the names are trimmed and checked, the collector
 * takes a snapshot, and the domain's analysis judges it as of the current time. Each stage can end
 * the call with an error, so the analysis runs only on a snapshot that is present. The collector
 * must be set before a call, which `Validate` checks.
 */
#include "application/diagnosis/service.hpp"

#include <chrono>

#include "domain/shared/errors.hpp"

namespace lumavane::application::diagnosis {

namespace asio = boost::asio;

namespace {

// The ends move inward until they meet: " a\n" gives b = 1 and e = 2, hence "a", and a string of
// blanks gives an empty one.
std::string trim(const std::string& s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

asio::awaitable<Result<domain::Result>> Service::async_Diagnose(CallContext ctx, std::string contextName,
                                                                std::string ns, std::string podName) {
  Params params{std::move(contextName), trim(ns), trim(podName)};
  if (params.Namespace.empty() || params.PodName.empty())
    co_return shared::Validation("namespace and podName are required");
  auto collected = co_await collector_->async_Collect(ctx, std::move(params));
  if (!collected) co_return collected.error();
  // A successful read may still hold no snapshot, so this check has to precede the double
  // dereference below.
  if (!collected->has_value())
    co_return shared::NewError(shared::kind::internal, "pod evidence collector returned no snapshot");
  co_return domain::Analyze(**collected, std::chrono::system_clock::now());
}

std::shared_ptr<Service> New(std::shared_ptr<EvidenceCollector> collector) {
  return std::make_shared<Service>(std::move(collector));
}

Status Validate(const std::shared_ptr<Service>& service) {
  if (!service || !service->collector()) return Error("diagnosis service collector is not configured");
  return {};
}

}  // namespace lumavane::application::diagnosis
