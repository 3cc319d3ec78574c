/*
 * Guards the repository: an operation checks its request first, and a failed check ends the
 * coroutine with that error before the repository is called. What passes is moved on with the call
 * context and context name, and the repository's answer goes back unchanged. The operations use
 * the repository pointer without testing it, so Validate has to succeed on a service before its
 * first call.
 */
#include "application/resources/service.hpp"

namespace lumavane::application::resources {

namespace asio = boost::asio;

// The coroutine holds the service as a plain pointer, so the Service must outlive the awaitable.
asio::awaitable<Result<domain::GetResult>> Service::async_Get(CallContext ctx, std::string contextName,
                                                              domain::Ref ref) {
  // Has to come before the return below, which moves ref away.
  if (auto st = domain::ValidateRef(ref); !st) co_return std::move(st).error();
  co_return co_await repository_->async_Get(std::move(ctx), std::move(contextName), std::move(ref));
}

asio::awaitable<Result<domain::ApplyResult>> Service::async_Apply(CallContext ctx, std::string contextName,
                                                                  domain::ApplyRequest request) {
  if (auto st = request.Validate(); !st) co_return std::move(st).error();
  co_return co_await repository_->async_Apply(std::move(ctx), std::move(contextName), std::move(request));
}

asio::awaitable<Status> Service::async_Delete(CallContext ctx, std::string contextName, domain::Ref ref) {
  if (auto st = domain::ValidateRef(ref); !st) co_return st;
  co_return co_await repository_->async_Delete(std::move(ctx), std::move(contextName), std::move(ref));
}

asio::awaitable<Result<domain::Capabilities>> Service::async_Capabilities(CallContext ctx, std::string contextName,
                                                                          domain::Ref ref) {
  if (auto st = domain::ValidateTarget(ref); !st) co_return std::move(st).error();
  co_return co_await repository_->async_Capabilities(std::move(ctx), std::move(contextName), std::move(ref));
}

// A null repository is accepted here and reported only by Validate.
std::shared_ptr<Service> New(std::shared_ptr<Repository> repository) {
  return std::make_shared<Service>(std::move(repository));
}

Status Validate(const std::shared_ptr<Service>& service) {
  // The service is tested first because repository() is called through it.
  if (!service || !service->repository()) return Error("resources service repository is not configured");
  return {};
}

}  // namespace lumavane::application::resources
