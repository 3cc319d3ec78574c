// The resources methods on the wire, over a fake repository.

#include "adapters/inbound/rpc/resources/handlers.hpp"

#include <mutex>

#include <gtest/gtest.h>

#include "domain/shared/errors.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::resources {
namespace {

namespace asio = boost::asio;
namespace ar = application::resources;
namespace dr = domain::resources;
using ipc::testing::PipeServer;

// Answers by the name it is given: "missing" not found, "broken" a plain
// failure, "late" a passed deadline; anything else succeeds.
std::optional<Error> failure_for(const std::string& name) {
  // This error has a kind and a cause. The Errors test expects the kind as the code K8S_NOT_FOUND
  // and the two texts joined by a colon, with no further "Failed to get resource" prefix in front.
  if (name == "missing")
    return shared::NewError(shared::kind::not_found, "Failed to get Deployment \"missing\"",
                            Error("deployments.apps \"missing\" not found"));
  // An error without a kind: the expected replies fall back to K8S_CONNECTION_FAILED and gain a
  // prefix for the method, such as "Failed to get resource Deployment/broken: ".
  if (name == "broken") return Error("socket closed");
  // The deadline error sits below "waiting", so the TIMEOUT code expected for it has to be found
  // through the wrap.
  if (name == "late") return Error::wrap(deadline_exceeded_error(), "waiting");
  return std::nullopt;
}

// Takes the cluster's place below the real service. Its methods note the context and then echo
// parts of the request, so a reply shows what the handler passed down. Capabilities does not
// consult failure_for, so a name like "broken" has no effect there.
class FakeRepository : public ar::Repository {
 public:
  asio::awaitable<Result<dr::GetResult>> async_Get(CallContext, std::string context, dr::Ref ref) override {
    // Recorded before the name is looked at, so calls that go on to fail are kept as well.
    record(context);
    if (auto f = failure_for(ref.Name)) co_return *f;
    // The YAML is fixed whatever the kind, which is why the Namespace case also expects "kind:
    // Deployment\n".
    co_return dr::GetResult{ref, "kind: Deployment\n"};
  }
  asio::awaitable<Result<dr::ApplyResult>> async_Apply(CallContext, std::string context,
                                                       dr::ApplyRequest request) override {
    record(context);
    if (auto f = failure_for(request.Name)) co_return *f;
    dr::ApplyResult r;
    // Assigns only the Ref part of the result. The first two values are constants and the rest
    // echo the request, so an apply without a name is answered with "name":"".
    static_cast<dr::Ref&>(r) = {"v1", "ConfigMap", request.Resource, request.Name, request.Namespace};
    // Stays true for a dry run too, hence "created":true beside "dryRun":true in the second apply
    // case.
    r.Created = true;
    r.DryRun = request.DryRun;
    r.YAML = request.YAML;
    co_return r;
  }
  asio::awaitable<Status> async_Delete(CallContext, std::string context, dr::Ref ref) override {
    record(context);
    if (auto f = failure_for(ref.Name)) co_return *f;
    co_return Status{};
  }
  asio::awaitable<Result<dr::Capabilities>> async_Capabilities(CallContext, std::string context, dr::Ref ref) override {
    record(context);
    if (ref.Name == "all") co_return dr::Capabilities{true, true, true, true, {}};
    // Given with update first, while the expected reply has create first: the order used here must
    // not reach the wire.
    co_return dr::Capabilities{true, false, false, true, {{"update", "no rule"}, {"create", "no rule"}}};
  }
  void record(const std::string& context) {
    // Test bodies take the same mutex before they read contexts, since a handler may run on
    // another thread.
    std::lock_guard lock(mu);
    contexts.push_back(context);
  }
  std::mutex mu;
  std::vector<std::string> contexts;
};

// Puts the real handlers and service over the fake, with a new server and repository for each
// test.
class ResourcesMethods : public testing::Test {
 protected:
  void SetUp() override {
    repo_ = std::make_shared<FakeRepository>();
    // Registered before start(), so no request can come in ahead of its handler.
    RegisterHandlers(ps_.server(), ar::New(repo_));
    ps_.start();
  }
  void TearDown() override {
    // A test whose replies were all correct still fails if finish() does not report ok.
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  // The reply after {"jsonrpc":"2.0","id":1,.
  std::string call(const std::string& method, const std::string& params_member) {
    // The caller supplies the comma and the member name, so an empty params_member sends a request
    // with no params at all, which differs from null or {}.
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":")" + method + "\"" + params_member + "}\n");
    auto line = ps_.next_line().value_or("no reply");
    const std::string head = R"({"jsonrpc":"2.0","id":1,)";
    // A line with another start comes back whole, so a wrong id or "no reply" is visible in the
    // failed comparison. The id can stay 1 because each call reads its reply before the next is
    // sent.
    return line.starts_with(head) ? line.substr(head.size()) : line;
  }

  PipeServer ps_;
  std::shared_ptr<FakeRepository> repo_;
};

// Replies are compared as complete text, so a reordered, added or missing member fails the test.
TEST_F(ResourcesMethods, ResultsInWireOrder) {
  EXPECT_EQ(call("resources.get", R"(,"params":{"contextName":"dev","apiVersion":"apps/v1","kind":"Deployment",)"
                                  R"("resource":"deployments","name":"web","namespace":"shop"})"),
            R"("result":{"apiVersion":"apps/v1","kind":"Deployment","resource":"deployments","name":"web",)"
            R"("namespace":"shop","yaml":"kind: Deployment\n"}})");
  // No namespace member for a cluster-scoped object.
  EXPECT_EQ(call("resources.get", R"(,"params":{"apiVersion":"v1","kind":"Namespace","resource":"namespaces",)"
                                  R"("name":"team"})"),
            R"("result":{"apiVersion":"v1","kind":"Namespace","resource":"namespaces","name":"team",)"
            R"("yaml":"kind: Deployment\n"}})");
  EXPECT_EQ(call("resources.apply", R"(,"params":{"yaml":"kind: ConfigMap","name":"cm","resource":"configmaps"})"),
            R"("result":{"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"cm",)"
            R"("created":true,"dryRun":false,"yaml":"kind: ConfigMap"}})");
  // An empty resource or name is still written as "", whereas an empty namespace drops its member,
  // as the case before shows.
  EXPECT_EQ(call("resources.apply", R"(,"params":{"yaml":"kind: ConfigMap","namespace":"a","dryRun":true})"),
            R"("result":{"apiVersion":"v1","kind":"ConfigMap","resource":"","name":"","namespace":"a",)"
            R"("created":true,"dryRun":true,"yaml":"kind: ConfigMap"}})");
  EXPECT_EQ(call("resources.delete", R"(,"params":{"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps",)"
                                     R"("name":"cm","namespace":"a"})"),
            R"("result":{"deleted":true}})");
  // Unlike get and delete, this method accepts a request without a name.
  EXPECT_EQ(
      call("resources.capabilities", R"(,"params":{"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps"})"),
      R"("result":{"get":true,"create":false,"update":false,"delete":true,)"
      R"("reasons":{"create":"no rule","update":"no rule"}}})");
  // With nothing denied there is no "reasons" member, not an empty one.
  EXPECT_EQ(call("resources.capabilities",
                 R"(,"params":{"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"all"})"),
            R"("result":{"get":true,"create":true,"update":true,"delete":true}})");
  std::lock_guard lock(repo_->mu);
  // Only the first call named a context, so only the first entry is checked.
  EXPECT_EQ(repo_->contexts.front(), "dev");
}

TEST_F(ResourcesMethods, Errors) {
  const std::string ref = R"("apiVersion":"apps/v1","kind":"Deployment","resource":"deployments")";
  struct Case {
    std::string method, params, error;  // the error's start
  };
  // Absent params and params of the wrong shape fail while being read, but null and {} get as far
  // as the check for required fields, which names the first one missing. Those errors have a
  // number as code; failures from the repository have a string.
  const Case cases[] = {
      {"resources.get", "", R"("error":{"code":-32602,"message":"Invalid params: )"},
      {"resources.apply", R"(,"params":{"yaml":5})", R"("error":{"code":-32602,"message":"Invalid params: )"},
      {"resources.delete", R"(,"params":[])", R"("error":{"code":-32602,"message":"Invalid params: )"},
      {"resources.get", R"(,"params":null)", R"("error":{"code":-32602,"message":"apiVersion is required"}})"},
      {"resources.apply", R"(,"params":{})", R"("error":{"code":-32602,"message":"yaml is required"}})"},
      {"resources.delete",
       ","
       R"("params":{)" +
           ref + "}",
       R"("error":{"code":-32602,"message":"name is required"}})"},
      {"resources.capabilities", R"(,"params":{"apiVersion":"v1","kind":"Pod"})",
       R"("error":{"code":-32602,"message":"resource is required"}})"},
      {"resources.get", R"(,"params":{)" + ref + R"(,"name":"missing"})",
       R"("error":{"code":"K8S_NOT_FOUND","message":"Failed to get Deployment \"missing\": )"
       R"(deployments.apps \"missing\" not found"}})"},
      {"resources.get", R"(,"params":{)" + ref + R"(,"name":"broken"})",
       R"("error":{"code":"K8S_CONNECTION_FAILED","message":"Failed to get resource Deployment/broken: socket closed"}})"},
      {"resources.delete", R"(,"params":{)" + ref + R"(,"name":"broken"})",
       R"("error":{"code":"K8S_CONNECTION_FAILED","message":"Failed to delete resource Deployment/broken: )"
       R"(socket closed"}})"},
      {"resources.apply", R"(,"params":{"yaml":"x","name":"broken"})",
       R"("error":{"code":"K8S_CONNECTION_FAILED","message":"Failed to apply resource: socket closed"}})"},
      {"resources.delete", R"(,"params":{)" + ref + R"(,"name":"late"})",
       R"("error":{"code":"TIMEOUT","message":"Failed to delete resource Deployment/late: )"
       R"(waiting: context deadline exceeded"}})"},
  };
  for (const auto& c : cases) {
    auto got = call(c.method, c.params);
    // Only the start is compared, which leaves the parser's wording after "Invalid params: " open.
    EXPECT_TRUE(got.starts_with(c.error)) << c.method << c.params << "\n -> " << got;
  }
}

}  // namespace
}  // namespace lumavane::rpc::resources
