#include "adapters/inbound/rpc/register.hpp"

#include <exception>
#include <memory>

#include "errors/error.hpp"

namespace lumavane::rpc {

namespace asio = boost::asio;

namespace {

struct Wrapped {
  ipc::Server& server;
  std::string method;
  std::chrono::milliseconds deadline;
  Handler handler;
};

asio::awaitable<ipc::HandlerReply> call_guarded(std::shared_ptr<const Wrapped> w, std::string params) {
  // Never derived from the request: the method's own deadline only.
  auto ctx = CallContext::with_timeout(w->deadline);
  std::exception_ptr failure;
  ipc::HandlerReply reply;
  try {
    reply = co_await w->handler(ctx, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  // Released on return, so work the handler left behind on it stops too.
  ctx.cancel();
  if (failure) {
    w->server.Log("Recovered panic in RPC {}: {}", w->method, exception_text(failure));
    co_return ipc::HandlerReply::with_error({ipc::codes::internal_error, "Internal error while handling " + w->method});
  }
  co_return reply;
}

}  // namespace

void Register(ipc::Server& server, std::string method, std::chrono::milliseconds deadline, Handler handler) {
  auto w = std::make_shared<const Wrapped>(Wrapped{server, method, deadline, std::move(handler)});
  server.Register(std::move(method), [w](std::string params) { return call_guarded(w, std::move(params)); });
}

}  // namespace lumavane::rpc
