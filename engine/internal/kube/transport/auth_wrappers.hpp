#pragma once
// Credential wrappers: a static bearer token, basic auth, or a credential
// source asked at request time (exec plugins, token files). Each leaves a
// request that already carries an Authorization header alone.

#include <memory>
#include <string>

#include "kube/transport/round_tripper.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

class StaticAuthWrapper : public RoundTripper {
 public:
  // `authorization` is the whole header value ("Bearer ...", "Basic ...").
  StaticAuthWrapper(RoundTripperPtr next, std::string authorization);
  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

 private:
  RoundTripperPtr next_;
  std::string authorization_;
};

std::string bearer_authorization(std::string_view token);
std::string basic_authorization(std::string_view username, std::string_view password);

class CredentialWrapper : public RoundTripper {
 public:
  CredentialWrapper(RoundTripperPtr next, std::shared_ptr<CredentialSource> source);
  // After a 401 the credential is invalidated and, when the source says a
  // fresh one may differ, the request is sent once more.
  boost::asio::awaitable<Result<Reply>> async_round_trip(CallContext ctx, Request& req) override;

 private:
  boost::asio::awaitable<Status> async_apply(CallContext ctx, Request& req);
  RoundTripperPtr next_;
  std::shared_ptr<CredentialSource> source_;
};

}  // namespace lumavane::kube
