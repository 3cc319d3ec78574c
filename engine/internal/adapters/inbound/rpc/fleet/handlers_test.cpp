// "clusters.fleetOverview" on the wire, over fake ports.

#include "adapters/inbound/rpc/fleet/handlers.hpp"

#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "ipc/testing/pipe_server.hpp"

namespace lumavane::rpc::fleet {
namespace {

namespace asio = boost::asio;
namespace af = application::fleet;
namespace df = domain::fleet;
using namespace std::chrono_literals;
using ipc::testing::PipeServer;

// Stands in for both ports of the service, which is why the tests pass ports_ twice to af::New.
// The context name selects the behaviour: "down" fails, "metrics" adds usage figures, "scoped"
// lacks its nodes, and other names get the plain figures.
class FakePorts : public af::ContextRepository, public af::OverviewReader {
 public:
  asio::awaitable<Result<std::vector<shared::ClusterContext>>> async_ListContexts(CallContext) override {
    // A non-empty failure makes the whole listing fail, before a single cluster is read.
    if (!failure.empty()) co_return Error(failure);
    co_return contexts;
  }
  asio::awaitable<Result<std::optional<df::Overview>>> async_ReadOverview(CallContext, std::string name) override {
    // Fails before a figure is set, so the row is expected as offline with zeros throughout.
    if (name == "down") co_return Error("failed to list nodes: connection refused");
    df::Overview o;
    o.TotalNodes = o.ReadyNodes = 2;
    // The pod figures add up: 5 running, 1 pending and 1 failed make 7.
    o.TotalPods = 7;
    o.RunningPods = 5;
    o.PendingPods = 1;
    o.FailedPods = 1;
    o.DegradedWorkloadsByKind.Jobs = 1;
    o.WarningCount = 3;
    o.TotalCPUCores = 4;
    o.CPUPercent = 25;
    o.TotalMemoryGiB = 7.5;
    o.MemoryPercent = 10;
    if (name == "metrics") {
      o.CPUUsagePercent = 12;
      o.MemoryUsagePercent = 9;
      o.HasMetrics = true;
    }
    if (name == "scoped") {
      // Zero nodes together with the "nodes" entry in Unread means not readable, as opposed to a
      // cluster that has none.
      o.TotalNodes = o.ReadyNodes = 0;
      o.Unread = {"nodes"};
    }
    co_return o;
  }
  asio::awaitable<Result<std::string>> async_ReadClusterUID(CallContext, std::string name) override {
    auto it = uids.find(name);
    // A context without an entry in uids gets an error instead of an empty UID, so a test that
    // leaves the map empty exercises matching without UIDs.
    if (it == uids.end()) co_return Error(R"(namespaces "kube-system" is forbidden)");
    co_return it->second;
  }
  std::vector<shared::ClusterContext> contexts;
  std::map<std::string, std::string> uids;
  std::string failure;
};

// Runs the real service and handler over a pipe server. A test fills ports_, calls start once,
// then sends requests with call and compares the raw reply lines.
class FleetMethod : public testing::Test {
 protected:
  void start(std::shared_ptr<af::Service> service) {
    // Registered before the server starts, so that the method is known when the first request
    // arrives.
    RegisterHandlers(ps_.server(), std::move(service));
    ps_.start();
  }
  void TearDown() override {
    EXPECT_TRUE(ps_.finish().ok());
    ps_.server().Wait();
  }
  std::string call(const std::string& params_member) {
    // params_member is raw JSON text put straight after the method, so it must be empty or begin
    // with a comma, as in ,"params":null. The closing newline ends the request.
    ps_.send(R"({"jsonrpc":"2.0","id":1,"method":"clusters.fleetOverview")" + params_member + "}\n");
    // If no line comes within ten seconds, the text "no reply" is returned, and the comparison
    // fails with something readable.
    return ps_.next_line(10s).value_or("no reply");
  }
  // The reply with every time stamp replaced by T, after checking its form.
  static std::string without_times(const std::string& line) {
    // Matches whole seconds with a trailing Z only. A stamp in another form is left as it is, so
    // the comparison with "T" fails.
    static const std::regex stamp(R"("fetchedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")");
    return std::regex_replace(line, stamp, R"("fetchedAt":"T")");
  }

  PipeServer ps_;
  std::shared_ptr<FakePorts> ports_ = std::make_shared<FakePorts>();
};

// Start of each expected reply, with the id that call always sends; the trailing comma leaves room
// for a result or an error.
constexpr const char* reply = R"({"jsonrpc":"2.0","id":1,)";

TEST_F(FleetMethod, RowsInOrderWithEveryMemberAndTotals) {
  // The two empty strings before isCurrent do not appear in the reply. The totals expected below
  // follow from these rows: "down" is the one offline, "metrics" the one degraded, and each
  // readFrom figure is 1 because only "metrics" could be read.
  ports_->contexts = {{"down", "down-cluster", "https://127.0.0.1:1", "", "", false, "generic", "token"},
                      {"metrics", "m-cluster", "https://m", "", "", true, "eks", "exec"}};
  start(af::New(ports_, ports_));
  const std::string want =
      std::string(reply) +
      R"("result":{"clusters":[)"
      R"({"contextName":"down","cluster":"down-cluster","server":"https://127.0.0.1:1","provider":"generic",)"
      R"("authType":"token","isCurrent":false,"status":"offline","error":"failed to list nodes: connection refused",)"
      R"("totalNodes":0,"readyNodes":0,"totalPods":0,"runningPods":0,"pendingPods":0,"failedPods":0,)"
      R"("degradedWorkloads":0,"degradedWorkloadsByKind":{"deployments":0,"replicaSets":0,"statefulSets":0,)"
      R"("daemonSets":0,"jobs":0,"cronJobs":0},"warningCount":0,"totalCpuCores":0,"cpuPercent":0,)"
      R"("totalMemoryGiB":0,"memoryPercent":0,"hasMetrics":false,"unhealthyPods":0,"countedInTotals":true,)"
      R"("fetchedAt":"T"},)"
      R"({"contextName":"metrics","cluster":"m-cluster","server":"https://m","provider":"eks","authType":"exec",)"
      R"("isCurrent":true,"status":"degraded","totalNodes":2,"readyNodes":2,"totalPods":7,"runningPods":5,)"
      R"("pendingPods":1,"failedPods":1,"degradedWorkloads":1,"degradedWorkloadsByKind":{"deployments":0,)"
      R"("replicaSets":0,"statefulSets":0,"daemonSets":0,"jobs":1,"cronJobs":0},"warningCount":3,)"
      R"("totalCpuCores":4,"cpuPercent":25,"cpuUsagePercent":12,"totalMemoryGiB":7.5,"memoryPercent":10,)"
      R"("memoryUsagePercent":9,"hasMetrics":true,"unhealthyPods":0,"countedInTotals":true,"fetchedAt":"T"}],)"
      R"("totals":{"total":2,"healthy":0,"degraded":1,"offline":1,"totalNodes":2,"readyNodes":2,"totalPods":7,)"
      R"("runningPods":5,"failedPods":1,"degradedWorkloads":1,"warningCount":3,"clusters":2,"unhealthyPods":0,)"
      R"("readFrom":{"nodes":1,"pods":1,"workloads":1,"events":1}},)"
      R"("fetchedAt":"T"}})";
  // Whatever the params hold.
  for (const char* params : {"", R"(,"params":null)", R"(,"params":[1])", R"(,"params":{"contextName":7})"}) {
    // The same server answers all four requests, so this also shows that one call leaves nothing
    // behind that changes the next.
    auto line = call(params);
    EXPECT_EQ(without_times(line), want) << params;
    // One time stamp for the call and every row.
    static const std::regex stamp(R"re("fetchedAt":"([^"]*)")re");
    // The set collapses equal stamps: two rows and the result carry three, and a size of 1 means
    // they are identical.
    std::set<std::string> stamps;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), stamp); it != std::sregex_iterator(); ++it)
      stamps.insert((*it)[1].str());
    EXPECT_EQ(stamps.size(), 1u) << line;
  }
}

TEST_F(FleetMethod, AClusterThatRefusesItsNodesIsOnlineWithThemUnread) {
  ports_->contexts = {{"scoped", "s-cluster", "https://s", "", "", false, "generic", "token"}};
  start(af::New(ports_, ports_));
  auto line = call("");
  // The searched text spans neighbouring members, so it pins their order as well as their values.
  // The pods are still reported although the nodes could not be read.
  EXPECT_NE(line.find(R"("status":"degraded","totalNodes":0,"readyNodes":0,"totalPods":7,)"), std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("hasMetrics":false,"unread":["nodes"],"unhealthyPods":0,)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("offline":0,)"), std::string::npos) << line;
  // The nodes total holds no node of that cluster.
  EXPECT_NE(line.find(R"("readFrom":{"nodes":0,"pods":1,"workloads":1,"events":1})"), std::string::npos) << line;
}

// Having no contexts is a success and not an error: the clusters member is sent as an empty array
// and every total as 0.
TEST_F(FleetMethod, NoContextsAnswersAnEmptyList) {
  start(af::New(ports_, ports_));
  EXPECT_EQ(without_times(call("")), std::string(reply) +
                                         R"("result":{"clusters":[],"totals":{"total":0,"healthy":0,"degraded":0,)"
                                         R"("offline":0,"totalNodes":0,"readyNodes":0,"totalPods":0,"runningPods":0,)"
                                         R"("failedPods":0,"degradedWorkloads":0,"warningCount":0,"clusters":0,)"
                                         R"("unhealthyPods":0,"readFrom":{"nodes":0,"pods":0,"workloads":0,)"
                                         R"("events":0}},"fetchedAt":"T"}})");
}

TEST_F(FleetMethod, ContextsOfOneClusterNameEachOtherAndAddItsFiguresOnce) {
  ports_->contexts = {{"scoped", "s", "https://one", "", "", false, "generic", "cert"},
                      {"wide", "w", "https://one", "", "", true, "generic", "cert"}};
  // Both contexts get the same identity, and uids stays empty, so the match can only come from the
  // identity and is reported as "server".
  for (auto& c : ports_->contexts) c.ClusterIdentity = "https://one\nCA";
  start(af::New(ports_, ports_));
  auto line = call("");
  // The scoped context could not read the nodes: the wide one is counted.
  EXPECT_NE(line.find(R"("unread":["nodes"],"unhealthyPods":0,"sameClusterAs":["wide"],"clusterMatch":"server",)"
                      R"("countedInTotals":false,)"),
            std::string::npos)
      << line;
  EXPECT_NE(
      line.find(R"("unhealthyPods":0,"sameClusterAs":["scoped"],"clusterMatch":"server","countedInTotals":true,)"),
      std::string::npos)
      << line;
  // total counts contexts, so it stays 2 while clusters, checked next, is 1.
  EXPECT_NE(line.find(R"("totals":{"total":2,)"), std::string::npos) << line;
  // Adding both rows would give 14 pods; counting only "wide" gives 7, along with the 2 nodes that
  // "scoped" could not supply.
  EXPECT_NE(line.find(R"("totalNodes":2,"readyNodes":2,"totalPods":7,"runningPods":5,"failedPods":1,)"
                      R"("degradedWorkloads":1,"warningCount":3,"clusters":1,)"),
            std::string::npos)
      << line;
}

TEST_F(FleetMethod, ContextsThatReadOneKubeSystemUIDAreOneClusterWhateverTheirAddress) {
  ports_->contexts = {{"direct", "d", "https://one", "", "", true, "generic", "cert"},
                      {"relayed", "r", "https://relay", "", "", false, "generic", "cert"}};
  // The identities differ on purpose, so that only the shared UID set below can join the two
  // contexts.
  ports_->contexts[0].ClusterIdentity = "https://one\nCA";
  ports_->contexts[1].ClusterIdentity = "https://relay\nCA";
  ports_->uids = {{"direct", "5f0c"}, {"relayed", "5f0c"}};
  start(af::New(ports_, ports_));
  auto line = call("");
  EXPECT_NE(line.find(R"("sameClusterAs":["relayed"],"clusterUid":"5f0c","clusterMatch":"namespaceUid",)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("sameClusterAs":["direct"],"clusterUid":"5f0c","clusterMatch":"namespaceUid",)"),
            std::string::npos)
      << line;
  // Each context reads 2 nodes and 7 pods by itself. The totals stay at 2 and 7 instead of 4 and
  // 14, since both are one cluster.
  EXPECT_NE(line.find(R"("totalNodes":2,"readyNodes":2,"totalPods":7,"runningPods":5,"failedPods":1,)"
                      R"("degradedWorkloads":1,"warningCount":3,"clusters":1,)"),
            std::string::npos)
      << line;
}

TEST_F(FleetMethod, AFailedContextListAnswersTheDefaultCode) {
  ports_->failure = "kubeconfig is not loaded";
  start(af::New(ports_, ports_));
  // Compared without without_times, because an error reply carries no time stamp. The message is
  // the handler's prefix followed by the port's own text.
  EXPECT_EQ(call(""), std::string(reply) + R"("error":{"code":"K8S_CONNECTION_FAILED",)"
                                           R"("message":"Failed to get fleet overview: kubeconfig is not loaded"}})");
}

TEST_F(FleetMethod, WithoutAServiceTheEngineIsUnavailable) {
  // A null service still goes through registration and start, so the reply comes from the
  // handler's own check and not from an unknown method.
  start(nullptr);
  EXPECT_EQ(call(""), std::string(reply) + R"("error":{"code":"ENGINE_UNAVAILABLE",)"
                                           R"("message":"Fleet service is not initialized"}})");
}

}  // namespace
}  // namespace lumavane::rpc::fleet
