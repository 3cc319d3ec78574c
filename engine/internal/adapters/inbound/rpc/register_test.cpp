#include "adapters/inbound/rpc/register.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;
using ipc::HandlerReply;
using ipc::testing::LogCapture;
using ipc::testing::PipeServer;

TEST(RegisterModuleMethod, AbruptFailureAnswersWithTheMethodName) {
  LogCapture log;
  PipeServer ps;
  Register(ps.server(), "resources.get", 20s, [](CallContext, std::string) -> asio::awaitable<HandlerReply> {
    throw std::runtime_error("index out of range");
    co_return HandlerReply{};
  });
  ps.start();
  const std::string error = R"("error":{"code":-32603,"message":"Internal error while handling resources.get"}})";
  ps.send(R"({"jsonrpc":"2.0","id":4,"method":"resources.get"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":4,)" + error);
  // Without id the error still goes out: the server sends errors to id-less requests.
  ps.send(R"({"jsonrpc":"2.0","method":"resources.get"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":null,)" + error);
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  auto text = log.text();
  EXPECT_NE(text.find("Recovered panic in RPC resources.get: index out of range\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("panic in RPC handler"), std::string::npos) << text;
}

TEST(RegisterModuleMethod, EachCallGetsAFreshDeadlineReleasedOnReturn) {
  PipeServer ps;
  std::mutex mu;
  using Clock = CallContext::Clock;
  std::vector<CallContext> seen;
  std::vector<Clock::time_point> sent, handled;
  Register(ps.server(), "clusters.listNamespaces", 30s,
           [&](CallContext ctx, std::string) -> asio::awaitable<HandlerReply> {
             {
               std::lock_guard lock(mu);
               seen.push_back(ctx);
               handled.push_back(Clock::now());
             }
             co_return HandlerReply::with_result(ctx.done());
           });
  ps.start();
  for (int id = 1; id <= 2; ++id) {
    sent.push_back(Clock::now());
    ps.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"clusters.listNamespaces"})" + "\n");
    EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":false})");
  }
  EXPECT_TRUE(ps.finish().ok());
  ps.server().Wait();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Fresh for each call: the whole limit from a moment between the
    // request's sending and its handler's start.
    ASSERT_TRUE(seen[i].deadline()) << i;
    EXPECT_GE(*seen[i].deadline(), sent[i] + 30s) << i;
    EXPECT_LE(*seen[i].deadline(), handled[i] + 30s) << i;
    EXPECT_TRUE(seen[i].cancelled()) << "the call context outlived its call";
  }
}

TEST(RegisterModuleMethod, ReplyAfterTheDeadlineIsStillSent) {
  PipeServer ps;
  Register(ps.server(), "gitops.scan", 50ms, [](CallContext ctx, std::string params) -> asio::awaitable<HandlerReply> {
    asio::steady_timer t(co_await asio::this_coro::executor, 150ms);
    co_await t.async_wait(asio::use_awaitable);
    if (params == "\"fail\"") co_return HandlerReply::with_error({std::string("TIMEOUT"), "late"});
    co_return HandlerReply::with_result(bj::object{{"expired", ctx.expired()}});
  });
  ps.start();
  ps.send(R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan","params":{}})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":1,"result":{"expired":true}})");
  ps.send(R"({"jsonrpc":"2.0","id":2,"method":"gitops.scan","params":"fail"})"
          "\n");
  EXPECT_EQ(ps.next_line().value_or(""), R"({"jsonrpc":"2.0","id":2,"error":{"code":"TIMEOUT","message":"late"}})");
  EXPECT_TRUE(ps.finish().ok());
}

}  // namespace
}  // namespace lumavane::rpc
