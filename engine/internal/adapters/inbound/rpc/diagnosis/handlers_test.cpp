// "pods.diagnose" on the wire, over a fake collector.

#include "adapters/inbound/rpc/diagnosis/handlers.hpp"

#include <mutex>
#include <regex>

#include <gtest/gtest.h>
#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::diagnosis {
namespace {

namespace asio = boost::asio;
namespace ad = application::diagnosis;
namespace dd = domain::diagnosis;
using namespace std::chrono_literals;
using ipc::testing::PipeServer;

// One pod: an init container that completed and an app container that
// crash-loops, with one probe, resources, usage and a log excerpt.
dd::Snapshot crashing_pod(const ad::Params& p) {
  dd::Snapshot s;
  // Echoes a given name unchanged, which lets a test see whether its blanks survived.
  s.ContextName = p.ContextName.empty() ? "current" : p.ContextName;
  // Filled by position. The condition's two empty texts, its transition time and message, are
  // missing from the expected reply.
  s.Pod = {p.PodName, p.Namespace, "Running", "", {{"Ready", "False", "", "ContainersNotReady", ""}}, "", ""};
  dd::Container init;
  init.Name = "init";
  init.Image = "tools:1";
  init.Ready = true;
  init.State = "Terminated";
  init.StateReason = "Completed";
  // Set to 0 on purpose: the reply must still carry "exitCode":0.
  init.ExitCode = 0;
  dd::Container app;
  app.Name = "app";
  app.Image = "app:2";
  // `Ready` and the CPU usage are left unset, so the reply has "ready":false and no
  // cpuUsageMillicores.
  app.State = "Waiting";
  app.StateReason = "CrashLoopBackOff";
  app.RestartCount = 3;
  app.LastTerminatedReason = "Error";
  // With the memory request empty, the wire object holds cpu alone and the evidence text shows a
  // dash for memory.
  app.Requests = dd::ResourceList{"100m", ""};
  app.MemoryUsageBytes = 2048;
  app.MetricsAvailable = true;
  // The five numbers follow the order initial delay, timeout, period, failure and success
  // threshold; the three zeros must not reach the wire.
  app.Probes = {{"liveness", true, "TCP 8080", 0, 1, 10, 0, 0, "warning", ""}};
  app.LogExcerpt = "boom";
  app.LogSource = "previous";
  s.Containers = {init, app};
  return s;
}

// Takes the place of a cluster read. The pod name picks the outcome: "gone" fails, "nothing"
// succeeds without a snapshot, and other names give the crashing pod.
class FakeCollector : public ad::EvidenceCollector {
 public:
  asio::awaitable<Result<std::optional<dd::Snapshot>>> async_Collect(CallContext, ad::Params p) override {
    {
      // Held just for the push; the test body reads `asked` under the same mutex.
      std::lock_guard lock(mu);
      asked.push_back(p);
    }
    if (p.PodName == "gone") co_return Error("failed to get pod shop/gone: pods \"gone\" not found");
    // An empty optional is a success without data, which the service has to turn into an error of
    // its own.
    if (p.PodName == "nothing") co_return std::nullopt;
    co_return crashing_pod(p);
  }
  std::mutex mu;
  std::vector<ad::Params> asked;
};

// Runs the real service and handler over a piped server, with a new server and collector for each
// test, so `asked` starts empty.
class DiagnoseMethod : public testing::Test {
 protected:
  void SetUp() override {
    // Registered before the start, so the method is there when the first request is read.
    RegisterHandlers(ps_.server(), ad::New(collector_));
    ps_.start();
  }
  void TearDown() override {
    // The input is finished before the wait, and a server that ends with an error fails the test.
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  // Sends one request line and returns the next line of output. `params_member` is spliced in as
  // raw text after the method, so it is either empty, for a request without params, or starts with
  // a comma.
  std::string call(const std::string& params_member) {
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":"pods.diagnose")" + params_member + "}\n");
    // After 10 s without a line the text "no reply" comes back, which fails the caller's
    // comparison instead of hanging the test.
    return ps_.next_line(10s).value_or("no reply");
  }

  PipeServer ps_;
  std::shared_ptr<FakeCollector> collector_ = std::make_shared<FakeCollector>();
};

// Opens results and errors alike; the id matches the one `call` sends.
constexpr const char* reply = R"({"jsonrpc":"2.0","id":1,)";

TEST_F(DiagnoseMethod, TheWholeResultInWireOrder) {
  auto line = call(R"(,"params":{"namespace":" shop ","podName":"web-1"})");
  // The time differs on each run, so it is replaced by "T". The pattern takes whole seconds and a
  // final Z only: a fraction or an offset would stay in the line and fail the comparison.
  line = std::regex_replace(line, std::regex(R"("generatedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"),
                            R"("generatedAt":"T")");
  const std::string want =
      std::string(reply) +
      R"("result":{"contextName":"current","namespace":"shop","podName":"web-1","generatedAt":"T",)"
      R"("severity":"critical","issueType":"crash","healthy":false,"title":"CrashLoopBackOff",)"
      R"("summary":"Container 'app' is crash-looping with 3 restart(s).","rootCause":"CrashLoopBackOff",)"
      R"("conditions":[{"type":"Ready","status":"False","reason":"ContainersNotReady"}],)"
      R"("containers":[{"name":"init","image":"tools:1","ready":true,"restartCount":0,"state":"Terminated",)"
      R"("stateReason":"Completed","exitCode":0,"metricsAvailable":false,"probes":[]},)"
      R"({"name":"app","image":"app:2","ready":false,"restartCount":3,"state":"Waiting",)"
      R"("stateReason":"CrashLoopBackOff","lastTerminatedReason":"Error","requests":{"cpu":"100m"},)"
      R"("memoryUsageBytes":2048,"metricsAvailable":true,"probes":[{"kind":"liveness","configured":true,)"
      R"("handler":"TCP 8080","timeoutSeconds":1,"periodSeconds":10,"status":"warning"}],)"
      R"("logExcerpt":"boom","logSource":"previous"}],"events":[],)"
      R"("evidence":[{"id":"condition-ready","label":"Ready","status":"warning","summary":"Ready=False",)"
      R"("details":["ContainersNotReady:"]},)"
      R"({"id":"container-init","label":"Container init","status":"warning",)"
      R"("summary":"Terminated · ready=true · restarts=0","details":["reason: Completed","last exit code: 0"]},)"
      R"({"id":"container-app","label":"Container app","status":"fail",)"
      R"("summary":"Waiting · ready=false · restarts=3",)"
      R"("details":["reason: CrashLoopBackOff","last termination: Error"]},)"
      R"({"id":"probe-app-liveness","label":"Liveness probe","status":"warning","summary":"TCP 8080"},)"
      R"({"id":"resources-app","label":"Resources app","status":"warning",)"
      R"("summary":"Requests, limits, and observed usage","details":["requests: CPU 100m, memory —"]},)"
      R"({"id":"logs-app","label":"Logs app","status":"warning","summary":"Previous logs captured",)"
      R"("details":["boom"]}],)"
      R"("suggestedCommands":[{"label":"Describe pod","command":"kubectl describe pod -n shop web-1",)"
      R"("description":"Show scheduler, container, probe, and event details."},)"
      R"({"label":"Pod events","command":"kubectl get events -n shop --field-selector )"
      R"(involvedObject.name=web-1 --sort-by=.lastTimestamp","description":"List the latest events for this pod."},)"
      R"({"label":"Pod manifest","command":"kubectl get pod -n shop web-1 -o yaml",)"
      R"("description":"Inspect the full live spec and status."},)"
      R"({"label":"Current logs · app","command":"kubectl logs -n shop web-1 -c app --tail=200",)"
      R"("description":"Read recent container output."},)"
      R"({"label":"Previous logs · app","command":"kubectl logs -n shop web-1 -c app --previous --tail=200",)"
      R"("description":"Inspect logs from the last terminated instance."}],)"
      R"("suggestedFixes":[{"id":"inspect-crash-logs","title":"Inspect previous container logs",)"
      R"("description":"Use the previous log excerpt and stack trace to identify the startup failure.",)"
      R"("severity":"critical"},{"id":"check-startup-dependencies","title":"Check startup dependencies",)"
      R"("description":"Confirm environment variables, mounted configuration, database connectivity, and startup )"
      R"(probes are valid.","severity":"warning"}]}})";
  // Compared as text, since parsed JSON would hide a changed member order.
  EXPECT_EQ(line, want);
  std::lock_guard lock(collector_->mu);
  // Fatal on a mismatch, because the next line indexes the first entry.
  ASSERT_EQ(collector_->asked.size(), 1u);
  // Sent as " shop ", so the blanks were removed on the way to the collector.
  EXPECT_EQ(collector_->asked[0].Namespace, "shop");
}

TEST_F(DiagnoseMethod, TheContextNameIsPassedOnUntrimmed) {
  // Unlike the namespace, " prod " must come back with both blanks, by way of the collector's
  // echo.
  auto line = call(R"(,"params":{"contextName":" prod ","namespace":"shop","podName":"web-1"})");
  EXPECT_NE(line.find(R"("result":{"contextName":" prod ")"), std::string::npos) << line;
}

TEST_F(DiagnoseMethod, Errors) {
  // `error` is the start of the error object. The "Invalid params: " cases stop before the
  // decoder's own wording, while those ending in two braces pin the reply to its end. Null params
  // pass the decoder and fail in the service for want of names, as a blank podName does.
  struct Case {
    std::string params, error;
  } cases[] = {
      {"", R"({"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":[])", R"({"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":{"namespace":5})", R"({"code":-32602,"message":"Invalid params: )"},
      {R"(,"params":null)", R"({"code":-32602,"message":"namespace and podName are required"}})"},
      {R"(,"params":{"namespace":"shop","podName":"  "})",
       R"({"code":-32602,"message":"namespace and podName are required"}})"},
      {R"(,"params":{"namespace":"shop","podName":"nothing"})",
       R"({"code":-32603,"message":"pod evidence collector returned no snapshot"}})"},
      {R"(,"params":{"namespace":"shop","podName":"gone"})",
       R"({"code":"K8S_CONNECTION_FAILED","message":"Failed to diagnose pod: failed to get pod shop/gone: )"
       R"(pods \"gone\" not found"}})"},
  };
  // The cases share one server, so each also shows that the error before it left the server
  // answering.
  for (const auto& c : cases) {
    auto line = call(c.params);
    EXPECT_TRUE(line.starts_with(std::string(reply) + R"("error":)" + c.error)) << c.params << " -> " << line;
  }
}

}  // namespace
}  // namespace lumavane::rpc::diagnosis
