#pragma once
// The resources service: checks each request, then hands it, untrimmed, to
// the repository.

#include <memory>
#include <string>

#include "application/resources/ports.hpp"

namespace lumavane::application::resources {

class Service {
 public:
  explicit Service(std::shared_ptr<Repository> repository) : repository_(std::move(repository)) {}

  // ValidateRef.
  boost::asio::awaitable<Result<domain::GetResult>> async_Get(CallContext ctx, std::string contextName,
                                                              domain::Ref ref);
  // The request's own Validate.
  boost::asio::awaitable<Result<domain::ApplyResult>> async_Apply(CallContext ctx, std::string contextName,
                                                                  domain::ApplyRequest request);
  // ValidateRef.
  boost::asio::awaitable<Status> async_Delete(CallContext ctx, std::string contextName, domain::Ref ref);
  // ValidateTarget: the name may be empty (any object of the kind).
  boost::asio::awaitable<Result<domain::Capabilities>> async_Capabilities(CallContext ctx, std::string contextName,
                                                                          domain::Ref ref);

  const std::shared_ptr<Repository>& repository() const { return repository_; }

 private:
  std::shared_ptr<Repository> repository_;
};

std::shared_ptr<Service> New(std::shared_ptr<Repository> repository);

// Fails when the service or its repository is missing.
Status Validate(const std::shared_ptr<Service>& service);

}  // namespace lumavane::application::resources
