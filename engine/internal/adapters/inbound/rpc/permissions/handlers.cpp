#include "adapters/inbound/rpc/permissions/handlers.hpp"

#include <chrono>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/permissions/wire.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "json/write.hpp"
#include "params/decode.hpp"

namespace lumavane::rpc::permissions {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using application::permissions::Service;
using ServicePtr = std::shared_ptr<Service>;

namespace {

ipc::HandlerReply fail(const Error& err, std::string fallback) {
  return ipc::HandlerReply::with_error(
      *MapError(err, std::string(ipc::codes::connection_failed), std::move(fallback) + err.text()));
}

ipc::HandlerReply bad_params(const Error& err) {
  return ipc::HandlerReply::with_error({ipc::codes::invalid_params, err.text()});
}

asio::awaitable<ipc::HandlerReply> effective(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<EffectiveParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  const std::string fallback = "Failed to evaluate permissions: ";
  auto subject = toSubject(p->subject);
  if (!subject) co_return fail(subject.error(), fallback);
  auto e = co_await service->async_Effective(ctx, p->contextName, std::move(*subject), p->ns);
  if (!e) co_return fail(e.error(), fallback);
  co_return ipc::HandlerReply::with_result(json::to_value(effectiveToResponse(*e)));
}

asio::awaitable<ipc::HandlerReply> explain(ServicePtr service, CallContext ctx, std::string params) {
  auto p = params::decode<ExplainParams>(params, params::Decode::strict);
  if (!p) co_return bad_params(p.error());
  const std::string fallback = "Failed to explain permission: ";
  auto subject = toSubject(p->subject);
  if (!subject) co_return fail(subject.error(), fallback);
  auto operation = p->operation.operation();
  auto d = co_await service->async_Explain(ctx, p->contextName, std::move(*subject), std::move(operation));
  if (!d) co_return fail(d.error(), fallback);
  co_return ipc::HandlerReply::with_result(json::to_value(decisionToResponse(*d)));
}

asio::awaitable<ipc::HandlerReply> currentIdentity(ServicePtr service, CallContext ctx, std::string params) {
  CurrentIdentityParams p;
  if (!params.empty()) {
    auto decoded = params::decode<CurrentIdentityParams>(params, params::Decode::strict);
    if (!decoded) co_return bad_params(decoded.error());
    p = std::move(*decoded);
  }
  auto id = co_await service->async_CurrentIdentity(ctx, p.contextName);
  if (!id) co_return fail(id.error(), "Failed to determine current identity: ");
  co_return ipc::HandlerReply::with_result(json::to_value(subjectResponse(*id)));
}

}  // namespace

void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  Register(server, "access.effective", 20s, [service](CallContext ctx, std::string params) {
    return effective(service, std::move(ctx), std::move(params));
  });
  Register(server, "access.explain", 20s, [service](CallContext ctx, std::string params) {
    return explain(service, std::move(ctx), std::move(params));
  });
  Register(server, "access.currentIdentity", 10s, [service](CallContext ctx, std::string params) {
    return currentIdentity(service, std::move(ctx), std::move(params));
  });
}

}  // namespace lumavane::rpc::permissions
