#pragma once
// The one request function that the transport's wrappers stack around: each
// wrapper adds what it is about (a header, a wait) and calls the next.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/request.hpp"

namespace lumavane::kube {

class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  // Sends `req` and returns the answer's status and headers; the body is read
  // from the reply. `ctx` already carries the request's time limit.
  virtual boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) = 0;
};

using RoundTripperPtr = std::shared_ptr<RoundTripper>;

}  // namespace lumavane::kube
