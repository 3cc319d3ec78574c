#pragma once
// Wrappers that add fixed headers: the user agent and impersonation. Each
// leaves the request alone when the caller already set what it would add.

#include <string>

#include "kube/transport/round_tripper.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class UserAgentWrapper : public RoundTripper {
 public:
  UserAgentWrapper(RoundTripperPtr next, std::string user_agent);
  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

 private:
  RoundTripperPtr next_;
  std::string user_agent_;
};

class ImpersonationWrapper : public RoundTripper {
 public:
  ImpersonationWrapper(RoundTripperPtr next, Impersonation who);
  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

 private:
  RoundTripperPtr next_;
  Impersonation who_;
};

// The header name carrying one extra of an impersonated user: bytes that may
// not appear in a header name are percent-encoded.
std::string impersonate_extra_header(std::string_view key);

// Adds the impersonation headers to `req` unless it carries one already.
void apply_impersonation(http::request<http::string_body>& req, const Impersonation& who);

}  // namespace lumavane::kube
