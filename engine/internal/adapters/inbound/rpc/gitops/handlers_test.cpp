// "gitops.scan" on the wire, over the real service and fake ports.

#include "adapters/inbound/rpc/gitops/handlers.hpp"

#include <mutex>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "domain/shared/errors.hpp"
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::gitops {
namespace {

namespace asio = boost::asio;
namespace ag = application::gitops;
namespace dg = domain::gitops;
using ipc::testing::PipeServer;

// "/slow" ends as a passed deadline, "/broken" with a plain error; any
// other root holds one config map in two files and one unreadable file.
class FakeSource : public ag::ManifestSource {
 public:
  Result<ag::LoadedManifests> Load(CallContext, const std::string& root) override {
    if (root == "/slow") return Error::wrap(deadline_exceeded_error(), "walking");
    if (root == "/empty") return ag::LoadedManifests{};
    ag::LoadedManifests l;
    for (const char* file : {"/cm.yaml", "/copy.yaml"}) {
      l.manifests.push_back({"v1", "ConfigMap", "settings", "", root + file,
                             boost::json::parse(R"({"data":{"a":"1"}})").as_object(), "data:\n  a: \"1\"\n"});
    }
    l.issues.push_back({root + "/bad.yaml", "invalid YAML: line 1"});
    return l;
  }
};

class FakeLive : public ag::LiveReader {
 public:
  asio::awaitable<Result<std::string>> async_CurrentContext(CallContext) override {
    std::lock_guard lock(mu);
    if (current.empty()) co_return Error("kubeconfig went away");
    co_return current;
  }
  Status CheckContext(const std::string&) override { return {}; }
  asio::awaitable<std::vector<ag::LiveRead>> async_Read(CallContext, std::string, std::vector<dg::Ref> refs) override {
    std::vector<ag::LiveRead> out;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      dg::LiveResource live;
      live.Resource = "configmaps";
      live.Namespace = "default";
      live.Found = true;
      live.Object = boost::json::parse(R"({"metadata":{"namespace":"default"},"data":{"a":"1"}})").as_object();
      out.push_back({live, std::nullopt});
    }
    co_return out;
  }
  // Every object is in sync, so no dry run is asked for.
  asio::awaitable<std::vector<ag::DryRunOutcome>> async_DryRun(CallContext, std::string,
                                                               std::vector<ag::DryRunRequest> requests) override {
    std::vector<ag::DryRunOutcome> out(requests.size());
    for (auto& o : out) o.error = Error("unexpected dry run");
    co_return out;
  }
  std::mutex mu;
  std::string current = "dev";
};

class GitOpsMethod : public testing::Test {
 protected:
  void start(std::shared_ptr<ag::Service> service) {
    RegisterHandlers(ps_.server(), std::move(service));
    ps_.start();
  }
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  // The reply after {"jsonrpc":"2.0","id":1,.
  std::string call(const std::string& params_member) {
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":"gitops.scan")" + params_member + "}\n");
    auto line = ps_.next_line().value_or("no reply");
    const std::string head = R"({"jsonrpc":"2.0","id":1,)";
    return line.starts_with(head) ? line.substr(head.size()) : line;
  }
  std::shared_ptr<FakeLive> live_ = std::make_shared<FakeLive>();
  PipeServer ps_;
};

TEST_F(GitOpsMethod, ReportInWireOrder) {
  start(ag::New(std::make_shared<FakeSource>(), live_,
                [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1709298309750)); }));
  EXPECT_EQ(call(R"(,"params":{"path":"/repo/./x/../m/"})"),
            R"("result":{"contextName":"dev","path":"/repo/m","scannedAt":"2024-03-01T13:05:09Z","total":3,)"
            R"("clean":2,"changed":0,"missing":0,"errors":1,"resources":[)"
            R"({"apiVersion":"","kind":"","resource":"","name":"","sourceFile":"/repo/m/bad.yaml","status":"error",)"
            R"("desiredYaml":"","message":"invalid YAML: line 1"},)"
            R"({"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"settings","namespace":"default",)"
            R"("sourceFile":"/repo/m/cm.yaml","status":"clean","desiredYaml":"data:\n  a: \"1\"\n",)"
            R"("liveYaml":"data:\n  a: \"1\"\n","alsoIn":["/repo/m/copy.yaml"]},)"
            R"({"apiVersion":"v1","kind":"ConfigMap","resource":"configmaps","name":"settings","namespace":"default",)"
            R"("sourceFile":"/repo/m/copy.yaml","status":"clean","desiredYaml":"data:\n  a: \"1\"\n",)"
            R"("liveYaml":"data:\n  a: \"1\"\n","alsoIn":["/repo/m/cm.yaml"]}]}})");
  EXPECT_EQ(call(R"(,"params":{"contextName":"prod","path":"/empty"})"),
            R"("result":{"contextName":"prod","path":"/empty","scannedAt":"2024-03-01T13:05:09Z","total":0,)"
            R"("clean":0,"changed":0,"missing":0,"errors":0,"resources":[]}})");
}

TEST_F(GitOpsMethod, Errors) {
  start(ag::New(std::make_shared<FakeSource>(), live_));
  struct Case {
    std::string params, error;  // the error's start
  };
  const Case cases[] = {
      {"", R"("error":{"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":{"path":7})", R"("error":{"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":null)", R"("error":{"code":-32602,"message":"path is required"}})"},
      {R"(,"params":{"path":"repo"})",
       R"("error":{"code":-32602,"message":"path must be an absolute directory path"}})"},
      {R"(,"params":{"path":"/slow"})",
       R"("error":{"code":"TIMEOUT","message":"Failed to scan GitOps drift: walking: )"},
  };
  for (const auto& c : cases) {
    auto got = call(c.params);
    EXPECT_TRUE(got.starts_with(c.error)) << c.params << "\n" << got;
  }
  {
    std::lock_guard lock(live_->mu);
    live_->current.clear();
  }
  EXPECT_EQ(call(R"(,"params":{"path":"/m"})"),
            R"("error":{"code":-32603,"message":"Failed to scan GitOps drift: kubeconfig went away"}})");
}

TEST_F(GitOpsMethod, WithoutAServiceTheEngineIsUnavailable) {
  start(nullptr);
  EXPECT_EQ(call(R"(,"params":{"path":"/m"})"),
            R"("error":{"code":"ENGINE_UNAVAILABLE","message":"GitOps service is not initialized"}})");
}

}  // namespace
}  // namespace lumavane::rpc::gitops
