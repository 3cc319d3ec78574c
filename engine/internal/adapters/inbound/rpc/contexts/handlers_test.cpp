// The contexts methods on the wire, over a fake repository.

#include "adapters/inbound/rpc/contexts/handlers.hpp"

#include <mutex>

#include <gtest/gtest.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"
#include "domain/shared/errors.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::contexts {
namespace {

namespace asio = boost::asio;
namespace ac = application::contexts;
namespace dc = domain::contexts;
using namespace std::chrono_literals;
using ipc::testing::PipeServer;

shared::ClusterContext ctx_of(const std::string& name, bool current) {
  shared::ClusterContext c{name,      name + "-cluster", "https://" + name, name + "-user",
                           "default", current,           "generic",         "token"};
  c.ConfigPath = "/k/" + name + ".kubeconfig";
  return c;
}

// Chooses its answer by the name asked for: a few fixed names take the failing, empty or slow
// paths, and the others get a result built from the name. `mu` guards `list` and `asked`, and the
// fixture borrows it for `observed_`, so a test can set or read them while the server runs.
class FakeRepository : public ac::Repository {
 public:
  asio::awaitable<Result<dc::ListResult>> async_List(CallContext) override {
    // There is no co_await while the lock is held, so the coroutine cannot be suspended with the
    // mutex locked.
    std::lock_guard lock(mu);
    co_return list;
  }
  asio::awaitable<Result<dc::NamespaceList>> async_ListNamespaces(CallContext, std::string name) override {
    {
      std::lock_guard lock(mu);
      asked.push_back(name);
    }
    // This error has no kind, so the handler's fallback code and prefix show in the reply. The
    // next one has the kind not_found and must keep its own code and text.
    if (name == "broken") co_return Error("failed to list namespaces: connection refused");
    if (name == "missing") co_return shared::NewError(shared::kind::not_found, "context 'missing' does not exist");
    if (name == "empty") co_return dc::NamespaceList{};
    // One name together with a reason: the reply must carry both.
    if (name == "down") co_return dc::NamespaceList{{"team"}, "failed to list namespaces: connection refused"};
    // An empty name gives "a-" and "b-", which proves that the request arrived here without a
    // context name.
    co_return dc::NamespaceList{{"a-" + name, "b-" + name}, {}};
  }
  asio::awaitable<Result<dc::SwitchResult>> async_Switch(CallContext ctx, std::string name) override {
    if (name == "slow") {
      // Outlives the method's deadline and reports it.
      asio::steady_timer t(co_await asio::this_coro::executor, 60s);
      // `bounded` gives up at the deadline in `ctx`, 5 s for this method, long before the 60 s
      // timer fires. That is why error() is read below without a check. The lambda's captures stay
      // valid because the closure lives until the end of this whole co_await expression.
      auto waited = co_await bounded(ctx, [&]() -> asio::awaitable<Status> {
        co_await t.async_wait(asio::use_awaitable);
        co_return Status{};
      }());
      co_return Error::wrap(waited.error(), "switching to slow");
    }
    // The match is exact, so "PROD" or a name with spaces around it would end here.
    if (name != "prod" && name != "dev") co_return Error("context '" + name + "' does not exist in kubeconfig");
    co_return dc::SwitchResult{name, ctx_of(name, true), "ready"};
  }
  std::mutex mu;
  dc::ListResult list;
  std::vector<std::string> asked;
};

class ContextsMethods : public testing::Test {
 protected:
  // The handlers are registered before the server starts, so the methods are in place when the
  // first line is read. The observer records each name it is told of, under the repository's
  // mutex.
  void SetUp() override {
    repo_ = std::make_shared<FakeRepository>();
    auto observer = std::make_shared<ac::ObserverFunc>([this](const CallContext&, const std::string& n) {
      std::lock_guard lock(repo_->mu);
      observed_.push_back(n);
    });
    RegisterHandlers(ps_.server(), ac::New(repo_, observer));
    ps_.start();
  }
  void TearDown() override {
    // A server that ended with an error fails the test here, even if its replies were right.
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  // `params_member` is raw JSON with its leading comma, or empty to send no params at all, so a
  // test can send wrong shapes too. The id is fixed at 1 and the next line is taken as the reply,
  // so calls must go one at a time.
  std::string call(const std::string& method, const std::string& params_member, std::chrono::milliseconds limit = 10s) {
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"" + params_member + "}\n");
    return ps_.next_line(limit).value_or("no reply");
  }
  std::vector<std::string> observed() {
    std::lock_guard lock(repo_->mu);
    return observed_;
  }

  PipeServer ps_;
  std::shared_ptr<FakeRepository> repo_;
  std::vector<std::string> observed_;
};

constexpr const char* reply = R"({"jsonrpc":"2.0","id":1,)";

TEST_F(ContextsMethods, ListContextsWritesEveryMemberAndAnEmptyListAsArray) {
  EXPECT_EQ(call("clusters.listContexts", ""),
            std::string(reply) + R"("result":{"currentContext":"","contexts":[],"configPath":""}})");
  {
    // The server is already running here, so the list is changed under the lock that async_List
    // takes.
    std::lock_guard lock(repo_->mu);
    repo_->list = {"dev", {ctx_of("dev", true)}, "/k/config"};
  }
  const std::string want = std::string(reply) +
                           R"("result":{"currentContext":"dev","contexts":[{"name":"dev","cluster":"dev-cluster",)"
                           R"("server":"https://dev","user":"dev-user","namespace":"default","isCurrent":true,)"
                           R"("provider":"generic","authType":"token","configPath":"/k/dev.kubeconfig"}],)"
                           R"("configPath":"/k/config"}})";
  // Whatever the params hold.
  EXPECT_EQ(call("clusters.listContexts", R"(,"params":[1,2])"), want);
  EXPECT_EQ(call("clusters.listContexts", R"(,"params":{"contextName":5})"), want);
}

TEST_F(ContextsMethods, SwitchTakesContextNameThenContext) {
  const std::string prod = std::string(reply) +
                           R"("result":{"activeContext":"prod","context":{"name":"prod","cluster":"prod-cluster",)"
                           R"("server":"https://prod","user":"prod-user","namespace":"default","isCurrent":true,)"
                           R"("provider":"generic","authType":"token","configPath":"/k/prod.kubeconfig"},)"
                           R"("status":"ready"}})";
  EXPECT_EQ(call("clusters.switchContext", R"(,"params":{"contextName":"","context":"prod"})"), prod);
  // The fake knows only the exact "prod", so this passes only if the spaces are dropped on the way
  // to the repository.
  EXPECT_EQ(call("clusters.switchContext", R"(,"params":{"contextName":" prod "})"), prod);
  EXPECT_TRUE(call("clusters.switchContext", R"(,"params":{"contextName":"dev","context":"prod"})")
                  .find(R"("activeContext":"dev")") != std::string::npos);
  // One entry per successful switch, in call order and with the cleaned name.
  EXPECT_EQ(observed(), (std::vector<std::string>{"prod", "prod", "dev"}));
}

TEST_F(ContextsMethods, SwitchErrors) {
  // `error` is a prefix of the reply's error. The two "Invalid params: " rows stop where the
  // decoder's own text begins, while the others include the closing braces and so fix the whole
  // line.
  struct Case {
    std::string params, error;
  } cases[] = {
      {"", R"({"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":[])", R"({"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":null)", R"({"code":-32602,"message":"contextName parameter is required"}})"},
      {R"(,"params":{"contextName":"   "})", R"({"code":-32602,"message":"contextName parameter is required"}})"},
      {R"(,"params":{"contextName":"PROD"})",
       R"({"code":"K8S_NOT_FOUND","message":"context 'PROD' does not exist in kubeconfig"}})"},
  };
  for (const auto& c : cases) {
    auto line = call("clusters.switchContext", c.params);
    EXPECT_TRUE(line.starts_with(std::string(reply) + R"("error":)" + c.error)) << c.params << " -> " << line;
  }
  // The observer must hear nothing of a switch that failed.
  EXPECT_TRUE(observed().empty());
}

// The switch would take a minute: its deadline error is the method's 5 s
// ending it, and the answer comes before the switch would have ended.
TEST_F(ContextsMethods, ASwitchPastItsDeadlineAnswersTimeoutWithItsOwnText) {
  // The 55 s wait lies between the 5 s deadline and the 60 s timer: a switch left to run its full
  // length would give "no reply" instead of the error.
  auto line = call("clusters.switchContext", R"(,"params":{"contextName":"slow"})", 55s);
  EXPECT_EQ(line, std::string(reply) +
                      R"("error":{"code":"TIMEOUT","message":"switching to slow: context deadline exceeded"}})");
}

TEST_F(ContextsMethods, ListNamespacesResolvesTheNameAndWritesNullForNone) {
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"context":"staging"})"),
            std::string(reply) + R"("result":{"namespaces":["a-staging","b-staging"]}})");
  // With both names set, only "x" may reach the repository.
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"contextName":"x","context":"y"})"),
            std::string(reply) + R"("result":{"namespaces":["a-x","b-x"]}})");
  // Params that do not decode leave the current context.
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":"staging")"),
            std::string(reply) + R"("result":{"namespaces":["a-","b-"]}})");
  // No names and no reason: `namespaces` is null and `fallbackReason` is left out, not written
  // empty.
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"contextName":"empty"})"),
            std::string(reply) + R"("result":{"namespaces":null}})");
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"contextName":"broken"})"),
            std::string(reply) + R"("error":{"code":"K8S_CONNECTION_FAILED","message":"Failed to list namespaces: )"
                                 R"(failed to list namespaces: connection refused"}})");
  // Here the handler's "Failed to list namespaces: " prefix must be absent, because the error's
  // kind decides the code and the text.
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"contextName":"missing"})"),
            std::string(reply) + R"("error":{"code":"K8S_NOT_FOUND","message":"context 'missing' does not exist"}})");
  EXPECT_EQ(call("clusters.listNamespaces", R"(,"params":{"contextName":"down"})"),
            std::string(reply) + R"("result":{"namespaces":["team"],)"
                                 R"("fallbackReason":"failed to list namespaces: connection refused"}})");
}

}  // namespace
}  // namespace lumavane::rpc::contexts
