/*
 * Passes context requests on to the repository and hands its answers back. Only switching adds
 * rules: the name is trimmed and checked first, and the observer hears of it after the repository
 * has succeeded.
 */
#include "application/contexts/service.hpp"

#include "domain/shared/errors.hpp"

namespace lumavane::application::contexts {

namespace asio = boost::asio;

namespace {

std::string trim(const std::string& s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

asio::awaitable<Result<domain::ListResult>> Service::async_List(CallContext ctx) {
  co_return co_await repository_->async_List(std::move(ctx));
}

asio::awaitable<Result<domain::NamespaceList>> Service::async_ListNamespaces(CallContext ctx, std::string contextName) {
  co_return co_await repository_->async_ListNamespaces(std::move(ctx), std::move(contextName));
}

asio::awaitable<Result<domain::SwitchResult>> Service::async_Switch(CallContext ctx, std::string contextName) {
  std::string name = trim(contextName);
  if (name.empty()) co_return shared::Validation("contextName parameter is required");
  // Copies `ctx` and `name` where the other methods move them, because the observer still needs
  // both after the await.
  auto result = co_await repository_->async_Switch(ctx, name);
  if (!result) co_return result.error();
  if (observer_) observer_->Switched(ctx, name);
  co_return result;
}

std::shared_ptr<Service> New(std::shared_ptr<Repository> repository, std::shared_ptr<SwitchObserver> observer) {
  return std::make_shared<Service>(std::move(repository), std::move(observer));
}

// New accepts a null repository, which the methods would dereference unchecked, so this belongs
// before the first call. The service pointer is tested first because the second test goes through
// it.
Status Validate(const std::shared_ptr<Service>& service) {
  if (!service || !service->repository()) return Error("contexts service repository is not configured");
  return {};
}

}  // namespace lumavane::application::contexts
