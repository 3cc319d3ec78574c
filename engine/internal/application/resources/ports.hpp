/*
 * An abstract port of coroutines between the service's checks and whatever carries the requests
 * out. The operations take their arguments by value, so a suspended call owns its data and does
 * not depend on the caller's variables. Failures travel in the returned Result or Status.
 */
#pragma once
// What the resources service needs from outside: one repository that reads,
// applies, deletes and checks the permissions for objects of any kind.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "domain/resources/types.hpp"
#include "errors/result.hpp"

namespace lumavane::application::resources {

namespace domain = lumavane::domain::resources;

class Repository {
 public:
  virtual ~Repository() = default;
  virtual boost::asio::awaitable<Result<domain::GetResult>> async_Get(CallContext ctx, std::string contextName,
                                                                      domain::Ref ref) = 0;
  virtual boost::asio::awaitable<Result<domain::ApplyResult>> async_Apply(CallContext ctx, std::string contextName,
                                                                          domain::ApplyRequest request) = 0;
  virtual boost::asio::awaitable<Status> async_Delete(CallContext ctx, std::string contextName, domain::Ref ref) = 0;
  // The ref may carry a blank name here, since the service lets one through for this call but
  // refuses it for async_Get and async_Delete.
  virtual boost::asio::awaitable<Result<domain::Capabilities>> async_Capabilities(CallContext ctx,
                                                                                  std::string contextName,
                                                                                  domain::Ref ref) = 0;
};

}  // namespace lumavane::application::resources
