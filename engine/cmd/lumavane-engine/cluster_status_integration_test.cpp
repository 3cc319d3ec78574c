// "clusters.diagnose" and "clusters.overview" through the engine binary
// against the local test cluster, one context per identity and per way of
// failing, all in one kubeconfig named on the command line.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "kube/transport/testing/test_server.hpp"
#include "support/cluster_env.hpp"
#include "testing/engine_process.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::engine {
namespace {

namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_cluster::ClusterEnv;

// A JSON string is also a valid YAML double-quoted scalar, so a path or token with spaces, colons
// or quotes reaches the kubeconfig unchanged.
std::string quoted(const std::string& s) { return bj::serialize(bj::value(s)); }

// Each test gets an engine process of its own with its own home directory and kubeconfig. Requests
// and replies are single JSON lines: call() numbers a request and sends it, reply() reads until
// that number comes back.
class StatusMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    // The process id and the test name keep the directories of different tests, and of runs side
    // by side, apart. A process id can come round again, so a leftover directory is removed first.
    dir_ = fs::path(::testing::TempDir()) / ("status_methods_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Has to come before the engine starts: a process gets its environment at its start, and a
    // later change here would not reach it.
    setenv("HOME", dir_.c_str(), 1);
    const auto kubeconfig = dir_ / "config";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the engine opens the file.
    std::ofstream(kubeconfig) << kubeconfig_text();
    engine_.emplace(testing::EngineProcess::Options{LUMAVANE_ENGINE_BINARY, {"--kubeconfig", kubeconfig.string()}});
  }
  // GoogleTest calls TearDown even after a SetUp that was skipped or failed, so the engine and the
  // directory are each checked for having been set.
  void TearDown() override {
    if (engine_) {
      // End of input ends the engine's read loop and with it the process. A hang beyond 20 s,
      // death by a signal or a non-zero exit code each fail the test, so every test also covers
      // the shutdown.
      engine_->close_stdin();
      auto status = engine_->wait(20s);
      EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << engine_->log();
      engine_.reset();
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const ClusterEnv& env() const { return ClusterEnv::get(); }

  // Every identity of the cluster, the CA given as a file (not as data), a
  // server on a closed port and an exec plugin that is not installed.
  std::string kubeconfig_text() const {
    const std::string server = env().server();
    const std::string closed = "https://127.0.0.1:" + kube::testing::closed_port();
    auto cluster = [&](const std::string& name, const std::string& url) {
      return "- name: " + name + "\n  cluster:\n    server: " + url +
             "\n    certificate-authority: " + quoted(env().ca_file()) + "\n";
    };
    // "who" is the middle of two variable names: "ADMIN" reads LUMAVANE_ADMIN_CERT_FILE and
    // LUMAVANE_ADMIN_KEY_FILE.
    auto cert_user = [&](const std::string& name, const std::string& who) {
      return "- name: " + name +
             "\n  user:\n    client-certificate: " + quoted(env().value("LUMAVANE_" + who + "_CERT_FILE")) +
             "\n    client-key: " + quoted(env().value("LUMAVANE_" + who + "_KEY_FILE")) + "\n";
    };
    auto context = [](const std::string& name, const std::string& cluster, const std::string& user) {
      return "- name: " + name + "\n  context:\n    cluster: " + cluster + "\n    user: " + user + "\n";
    };
    // Calls that name no context get "admin". Each failing context has one cause: "closed-port"
    // pairs the admin's working certificate with the closed address, while "missing-plugin" and
    // "stale-token" pair the working server with a user that cannot log in.
    return "apiVersion: v1\nkind: Config\ncurrent-context: admin\nclusters:\n" + cluster("test", server) +
           cluster("closed", closed) + "users:\n" + cert_user("admin", "ADMIN") +
           cert_user("restricted", "RESTRICTED") +
           "- name: token\n  user:\n    token: " + quoted(env().bearer_token()) + "\n" +
           "- name: stale-token\n  user:\n    token: not-a-token-of-this-cluster\n" +
           "- name: exec\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n      command: " +
           quoted(env().value("LUMAVANE_EXEC_PLUGIN")) + "\n      args: [" +
           quoted(env().workdir() + "/pki/exec-token") + ", " + quoted(env().value("LUMAVANE_EXEC_PLUGIN_COUNTER")) +
           "]\n      interactiveMode: Never\n" +
           "- name: missing-plugin\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
           "      command: lumavane-no-such-credential-plugin\n      interactiveMode: Never\n" +
           "contexts:\n" + context("admin", "test", "admin") + context("restricted", "test", "restricted") +
           context("token", "test", "token") + context("exec", "test", "exec") +
           context("closed-port", "closed", "admin") + context("missing-plugin", "test", "missing-plugin") +
           context("stale-token", "test", "stale-token");
  }

  // Returns the reply to this id in whatever order the engine answers. While waiting for 3, a
  // reply to 2 is put into replies_, where a later reply(2) finds it without reading. When no line
  // comes, the test is marked failed and an empty object returned.
  bj::object reply(std::int64_t id) {
    if (auto early = replies_.find(id); early != replies_.end()) {
      auto v = std::move(early->second);
      replies_.erase(early);
      return v;
    }
    // The 30 s hold for each line, not for the whole wait: every notification or other reply that
    // arrives starts them again.
    while (auto line = engine_->read_line(30s)) {
      auto v = bj::parse(*line).as_object();
      const auto* got = v.if_contains("id");
      // Notifications carry no id, and nothing here waits for them.
      if (!got || !got->is_int64()) continue;
      if (got->as_int64() == id) return v;
      replies_[got->as_int64()] = std::move(v);
    }
    ADD_FAILURE() << "no reply to " << id << "; log:\n" << engine_->log();
    return {};
  }
  // A null params is sent as "params":null, not left out. The send is checked with EXPECT because
  // GoogleTest's ASSERT macros cannot be used in a function that returns a value.
  bj::object call(const std::string& method, const bj::value& params) {
    const auto id = next_id_++;
    bj::object request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    EXPECT_TRUE(engine_->send(bj::serialize(request) + "\n"));
    return reply(id);
  }
  // For calls that must give a result, even one whose status is "failed". An error reply marks the
  // test failed and gives an empty object, on which the caller's at() then throws.
  bj::object diagnose(const bj::value& params) {
    auto r = call("clusters.diagnose", params);
    EXPECT_TRUE(r.contains("result")) << bj::serialize(r);
    return r.contains("result") ? r.at("result").as_object() : bj::object{};
  }
  // Boost.JSON objects keep the order in which members were inserted, so comparing these names
  // also pins the order of the stages in the reply, not just which ones are there.
  static std::vector<std::string> stage_names(const bj::object& result) {
    std::vector<std::string> names;
    for (const auto& [k, v] : result.at("stages").as_object()) names.emplace_back(k);
    return names;
  }

  fs::path dir_;
  std::optional<testing::EngineProcess> engine_;
  // Replies that were read while waiting for another id, by their own id.
  std::map<std::int64_t, bj::object> replies_;
  std::int64_t next_id_ = 1;
};

// Covers the ways to name a context as well as the identities: null params fall back to the
// current one, "context" alone is accepted, and "contextName" wins when both are given, as the
// token case shows by asking for "token" and "admin" together.
TEST_F(StatusMethods, DiagnosisOfEachIdentity) {
  // An empty rbac_message means that the rbac stage is only checked for being present;
  // cluster_admin is then not looked at.
  struct Case {
    bj::value params;
    std::string context;
    std::string auth_message;
    std::string rbac_message;
    bool cluster_admin;
  } cases[] = {
      // The current context; its authority is a file, which the version check reads.
      {nullptr, "admin", "Client X.509 certificate and private key configured", "Cluster-admin permissions verified",
       true},
      {bj::object{{"context", "restricted"}}, "restricted", "Client X.509 certificate and private key configured",
       "Namespace-scoped permissions verified", false},
      {bj::object{{"contextName", "token"}, {"context", "admin"}}, "token", "Bearer token authentication configured",
       "", false},
      {bj::object{{"contextName", "exec"}}, "exec",
       "Exec plugin '" + env().value("LUMAVANE_EXEC_PLUGIN") + "' found in PATH and configured", "", false},
  };
  for (const auto& c : cases) {
    auto r = diagnose(c.params);
    const std::string text = bj::serialize(r);
    EXPECT_EQ(r.at("clusterId"), bj::value(c.context)) << text;
    EXPECT_EQ(r.at("status"), "connected") << text;
    EXPECT_EQ(r.at("serverVersion"), bj::value(env().version())) << text;
    EXPECT_FALSE(r.contains("remediation")) << text;
    // The order is alphabetical and says nothing about which stage ran first.
    EXPECT_EQ(stage_names(r), (std::vector<std::string>{"authentication", "network", "rbac", "tls"})) << text;
    const auto& stages = r.at("stages").as_object();
    EXPECT_EQ(stages.at("authentication").at("message"), bj::value(c.auth_message)) << text;
    EXPECT_EQ(stages.at("tls").at("message"), bj::value("TLS verified, cluster version " + env().version())) << text;
    // A connected result reports the version request's duration.
    EXPECT_GT(stages.at("tls").at("latencyMs").as_int64(), 0) << text;
    // The result's own latency is that of the tls stage, not a sum over the stages.
    EXPECT_EQ(r.at("latencyMs"), stages.at("tls").at("latencyMs")) << text;
    if (!c.rbac_message.empty()) {
      EXPECT_EQ(stages.at("rbac").at("message"), bj::value(c.rbac_message)) << text;
      EXPECT_EQ(stages.at("rbac").at("details").at("clusterAdmin"), bj::value(c.cluster_admin)) << text;
    }
  }
  // The details repeat the kubeconfig's exec entry: its command and its two arguments, the token
  // file and the counter.
  const auto exec = diagnose(bj::object{{"contextName", "exec"}}).at("stages").at("authentication").at("details");
  EXPECT_EQ(exec.at("command"), bj::value(env().value("LUMAVANE_EXEC_PLUGIN")));
  EXPECT_EQ(exec.at("args").as_array().size(), 2u);
  // Shows that null params were resolved to the name "admin" before the diagnosis began, not
  // passed on as an empty name.
  EXPECT_NE(engine_->log().find("Running 4-stage diagnosis for context: admin"), std::string::npos) << engine_->log();
}

// A stage that was not reached is missing from the result, so the names tell how far the diagnosis
// came: the network stage comes first, then authentication, and after a failure neither tls nor
// rbac appears.
TEST_F(StatusMethods, DiagnosisStopsAtTheFirstFailingStage) {
  auto closed = diagnose(bj::object{{"contextName", "closed-port"}});
  EXPECT_EQ(closed.at("status"), "failed");
  EXPECT_EQ(stage_names(closed), std::vector<std::string>{"network"});
  EXPECT_EQ(closed.at("remediation"),
            "API server endpoint unreachable. Verify your internet connection, VPN, or local cluster status.");

  auto missing = diagnose(bj::object{{"contextName", "missing-plugin"}});
  EXPECT_EQ(missing.at("status"), "failed");
  EXPECT_EQ(stage_names(missing), (std::vector<std::string>{"authentication", "network"}));
  const std::string message =
      "Credential helper binary 'lumavane-no-such-credential-plugin' was not found in system PATH. Please install the "
      "CLI plugin.";
  EXPECT_EQ(missing.at("remediation"), bj::value(message));
  const auto& auth = missing.at("stages").at("authentication");
  EXPECT_EQ(auth.at("passed"), false);
  // Compares the whole object: a plugin configured without arguments has no "args" member.
  EXPECT_EQ(auth.at("details"), (bj::object{{"command", "lumavane-no-such-credential-plugin"}}));

  // A context that is not in the kubeconfig is an error reply, not a result with status "failed",
  // so this goes through call() instead of diagnose().
  auto unknown = call("clusters.diagnose", bj::object{{"contextName", "no-such-context"}});
  ASSERT_TRUE(unknown.contains("error")) << bj::serialize(unknown);
  EXPECT_EQ(unknown.at("error").at("code"), "K8S_CONNECTION_FAILED");
  // Position 0 means that the message starts with this text; what follows is the loader's own
  // wording and is left open.
  EXPECT_EQ(unknown.at("error").at("message").as_string().find("Failed to load context config: "), 0u)
      << bj::serialize(unknown);
}

TEST_F(StatusMethods, OverviewOfTheCurrentContextAndOfAMissingOne) {
  auto r = call("clusters.overview", bj::object{{"namespace", "kube-system"}});
  ASSERT_TRUE(r.contains("result")) << bj::serialize(r);
  const auto& o = r.at("result").as_object();
  EXPECT_EQ(o.at("contextName"), "admin");
  EXPECT_EQ(o.at("namespace"), "kube-system");
  EXPECT_GE(o.at("totalNodes").as_int64(), 2);
  EXPECT_EQ(o.at("hasMetrics"), false);  // the test cluster serves no metrics API
  // Without metrics the usage is left out, not reported as zero.
  EXPECT_FALSE(o.contains("usedCpuCores"));

  // The restricted identity may not list nodes: its overview names them
  // unread with the server's refusal, in its words and in the code.
  auto denied =
      call("clusters.overview", bj::object{{"contextName", "restricted"}, {"namespace", "lumavane-restricted"}});
  ASSERT_TRUE(denied.contains("result")) << bj::serialize(denied);
  const auto& nodes = denied.at("result").at("unread").at(0);
  EXPECT_EQ(nodes.at("name"), "nodes");
  EXPECT_EQ(nodes.at("code"), "K8S_FORBIDDEN");
  // kubectl asks the same question as the same identity, which gives the server's wording to
  // compare with. Its refusal goes to standard error, hence the redirection.
  const auto server_says = test_cluster::patiently(
      "kubectl --kubeconfig " + workloads_it::shell_quote(env().kubeconfig_restricted()) + " get nodes 2>&1");
  const std::string refusal = "Error from server (Forbidden): ";
  // Must stop the test on a mismatch: substr() below would cut into some other text, or throw if
  // the output were shorter than the prefix. "Error from server (Forbidden): nodes is forbidden"
  // becomes "nodes is forbidden".
  ASSERT_EQ(server_says.out.rfind(refusal, 0), 0u) << server_says.out;
  auto words = server_says.out.substr(refusal.size());
  while (!words.empty() && words.back() == '\n') words.pop_back();
  EXPECT_EQ(nodes.at("message"), bj::value(words));

  // A credential the server does not know is no connection failure either.
  auto unknown_user = call("clusters.overview", bj::object{{"contextName", "stale-token"}});
  ASSERT_TRUE(unknown_user.contains("error")) << bj::serialize(unknown_user);
  EXPECT_EQ(unknown_user.at("error").at("code"), "K8S_UNAUTHORIZED") << bj::serialize(unknown_user);

  // Nor is a server that cannot be reached a refusal.
  auto closed = call("clusters.overview", bj::object{{"contextName", "closed-port"}});
  ASSERT_TRUE(closed.contains("error")) << bj::serialize(closed);
  EXPECT_EQ(closed.at("error").at("code"), "K8S_CONNECTION_FAILED");

  // An unknown context gets the same code as a server that cannot be reached.
  auto missing = call("clusters.overview", bj::object{{"contextName", "no-such-context"}});
  ASSERT_TRUE(missing.contains("error")) << bj::serialize(missing);
  EXPECT_EQ(missing.at("error").at("code"), "K8S_CONNECTION_FAILED");
}

}  // namespace
}  // namespace lumavane::engine
