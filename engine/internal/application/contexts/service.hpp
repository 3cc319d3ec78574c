#pragma once
// The contexts service: lists contexts and namespaces, and switches the
// current context after checking the name, telling its observer.

#include <memory>
#include <string>
#include <vector>

#include "application/contexts/ports.hpp"

namespace lumavane::application::contexts {

class Service {
 public:
  Service(std::shared_ptr<Repository> repository, std::shared_ptr<SwitchObserver> observer)
      : repository_(std::move(repository)), observer_(std::move(observer)) {}

  boost::asio::awaitable<Result<domain::ListResult>> async_List(CallContext ctx);
  // The name is passed on as given; an empty one means the current context.
  boost::asio::awaitable<Result<domain::NamespaceList>> async_ListNamespaces(CallContext ctx, std::string contextName);
  // Trims the name; a blank one is invalid. A failed switch is returned as
  // it is and the observer is not told.
  boost::asio::awaitable<Result<domain::SwitchResult>> async_Switch(CallContext ctx, std::string contextName);

  const std::shared_ptr<Repository>& repository() const { return repository_; }

 private:
  std::shared_ptr<Repository> repository_;
  std::shared_ptr<SwitchObserver> observer_;  // may be absent
};

std::shared_ptr<Service> New(std::shared_ptr<Repository> repository, std::shared_ptr<SwitchObserver> observer);

// Fails when the service or its repository is missing; the observer is optional.
Status Validate(const std::shared_ptr<Service>& service);

}  // namespace lumavane::application::contexts
