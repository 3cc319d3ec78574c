/*
 * Adds an Authorization header to requests on their way down a chain of round trippers. One
 * wrapper sets a fixed value; the other asks its source for a credential and, after a 401, may
 * replace it and send the request once more.
 */
#include "kube/transport/auth_wrappers.hpp"

#include "calls/bounded.hpp"
#include "kube/transport/base64.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;

std::string bearer_authorization(std::string_view token) { return "Bearer " + std::string(token); }

std::string basic_authorization(std::string_view username, std::string_view password) {
  std::string pair(username);
  pair += ":";
  pair += password;
  return "Basic " + base64_encode(pair);
}

StaticAuthWrapper::StaticAuthWrapper(RoundTripperPtr next, std::string authorization)
    : next_(std::move(next)), authorization_(std::move(authorization)) {}

asio::awaitable<Result<Reply>> StaticAuthWrapper::async_round_trip(CallContext ctx, Request& req) {
  if (req.message.count(http::field::authorization) == 0) req.message.set(http::field::authorization, authorization_);
  co_return co_await next_->async_round_trip(std::move(ctx), req);
}

CredentialWrapper::CredentialWrapper(RoundTripperPtr next, std::shared_ptr<CredentialSource> source)
    : next_(std::move(next)), source_(std::move(source)) {}

asio::awaitable<Status> CredentialWrapper::async_apply(CallContext ctx, Request& req) {
  auto cred = co_await bounded(ctx, source_->async_credential(ctx));
  if (!cred) co_return Error::wrap(std::move(cred).error(), "getting credentials");
  auto shared = std::make_shared<const Credential>(std::move(*cred));
  if (!shared->bearer_token.empty()) {
    req.message.set(http::field::authorization, bearer_authorization(shared->bearer_token));
  } else {
    // On the second attempt the header still holds the rejected token, so it must go when the new
    // credential has none.
    req.message.erase(http::field::authorization);
  }
  // Kept with the request so that a 401 can invalidate exactly the credential that was used.
  req.credential = std::move(shared);
  co_return Status{};
}

asio::awaitable<Result<Reply>> CredentialWrapper::async_round_trip(CallContext ctx, Request& req) {
  // Checked only on entry: by the second attempt the header is this wrapper's own, so async_apply
  // is called directly to replace it.
  if (req.message.count(http::field::authorization) != 0) co_return co_await next_->async_round_trip(ctx, req);
  if (auto st = co_await async_apply(ctx, req); !st) co_return std::move(st).error();
  auto reply = co_await next_->async_round_trip(ctx, req);
  if (!reply || req.upgrade || reply->status() != 401) co_return reply;
  if (!req.credential || !source_->invalidate(*req.credential)) co_return reply;
  // The answer to the first attempt is dropped unread; its connection closes.
  reply = Reply();
  if (auto st = co_await async_apply(ctx, req); !st) co_return std::move(st).error();
  co_return co_await next_->async_round_trip(ctx, req);
}

}  // namespace lumavane::kube
