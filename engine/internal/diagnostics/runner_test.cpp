// The stages against an in-process API server: the verdicts and texts of
// each stage, and the version check made with the context's whole client
// configuration (authority file, client certificate, server name, token
// file, proxy).

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include "diagnostics/runner.hpp"
#include "json/write.hpp"
#include "kube/clientconfig/client_config.hpp"
#include "kube/kubeconfig/read.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/transport/testing/test_server.hpp"

namespace lumavane::diagnostics {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kube::testing::RecordedRequest;
using kube::testing::TestPki;
using kube::testing::TestResponse;
using kube::testing::TestServer;

constexpr const char* review_path = "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews";

TestResponse json_answer(unsigned status, std::string body) {
  TestResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// An API server whose /version and access-review answers the test chooses:
// `review` answers the question whether the identity may do everything,
// `list_review` (or `review` when absent) whether it may list namespaces.
struct FakeApiServer {
  FakeApiServer(const TestPki& pki, TestResponse version, TestResponse review, bool want_client_cert = false,
                std::optional<TestResponse> list_review = std::nullopt)
      : server(
            [&] {
              TestServer::Options o;
              o.cert_pem = pki.server().cert_pem;
              o.key_pem = pki.server().key_pem;
              if (want_client_cert) o.client_ca_pem = pki.ca_pem();
              return o;
            }(),
            [version, review, list_review](const RecordedRequest& r) {
              if (r.target == "/version") return version;
              if (r.target == review_path) {
                const auto attributes = bj::parse(r.body).at("spec").at("resourceAttributes");
                if (attributes.at("verb") == "*" && attributes.at("resource") == "*" && attributes.at("group") == "*")
                  return review;
                if (attributes.at("verb") == "list" && attributes.at("resource") == "namespaces")
                  return list_review.value_or(review);
              }
              return json_answer(404, R"({"kind":"Status","code":404})");
            }) {}
  TestServer server;
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("runner_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  template <class T>
  T run(asio::awaitable<T> op) {
    auto done = asio::co_spawn(io_, std::move(op), asio::use_future);
    io_.restart();
    io_.run();
    return done.get();
  }

  kube::TransportConfig config_for(const std::string& port) const {
    kube::TransportConfig c;
    c.host = "127.0.0.1";
    c.port = port;
    c.tls.ca_pem = pki_.ca_pem();
    return c;
  }

  std::shared_ptr<kube::Client> client_for(const kube::TransportConfig& c) {
    return *kube::Client::create(io_.get_executor(), c);
  }

  DiagnosticResult diagnose(std::optional<kube::TransportConfig> c, std::shared_ptr<kube::Client> client,
                            std::optional<kube::kubeconfig::AuthInfo> user = std::nullopt) {
    return run(
        runner_.Diagnose(CallContext::with_timeout(10s), "ctx-a", std::move(c), std::move(user), std::move(client)));
  }

  std::string write_file(const std::string& name, const std::string& text) const {
    auto p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }

  asio::io_context io_;
  Runner runner_;
  TestPki pki_;
  fs::path dir_;
};

std::vector<std::string> stage_names(const DiagnosticResult& r) {
  std::vector<std::string> names;
  for (const auto& [name, stage] : r.stages) names.push_back(name);
  return names;
}

TEST_F(RunnerTest, WithoutConfigurationNothingRuns) {
  auto r = diagnose(std::nullopt, nullptr);
  EXPECT_EQ(json::write(json::to_value(r)), R"({"clusterId":"ctx-a","status":"failed","latencyMs":0,"stages":{},)"
                                            R"("remediation":"No configuration available for this cluster context."})");
}

TEST_F(RunnerTest, ClosedPortFailsTheNetworkStageAlone) {
  const auto port = kube::testing::closed_port();
  auto r = diagnose(config_for(port), nullptr);
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(stage_names(r), std::vector<std::string>{"network"});
  EXPECT_EQ(r.remediation,
            "API server endpoint unreachable. Verify your internet connection, VPN, or local cluster status.");
  const auto& network = r.stages.at("network");
  EXPECT_FALSE(network.passed);
  EXPECT_TRUE(network.details.empty());
  EXPECT_EQ(network.message.rfind("Failed to establish TCP connection to 127.0.0.1:" + port + ": ", 0), 0u)
      << network.message;
}

TEST_F(RunnerTest, NetworkTargetTakesTheSchemesPortWhenTheURLNamesNone) {
  const auto port = kube::testing::closed_port();
  struct Case {
    std::string url;
    std::string target;
  } cases[] = {
      {"https://127.0.0.1", "127.0.0.1:443"}, {"http://127.0.0.1", "127.0.0.1:80"},
      {"HTTPS://127.0.0.1", "127.0.0.1:443"},  // schemes are case-insensitive
      {"ftp://127.0.0.1", "127.0.0.1:80"},    {"https://127.0.0.1:" + port + "/prefix", "127.0.0.1:" + port},
      {"https://[::1]", "[::1]:443"},         {"https://127.0.0.1:/x", "127.0.0.1:443"},  // an empty port is none
  };
  for (const auto& c : cases) {
    auto stage = run(runner_.probeNetwork(c.url));
    EXPECT_NE(stage.message.find(" " + c.target), std::string::npos) << c.url << ": " << stage.message;
  }
  auto bad = run(runner_.probeNetwork("https://[not-an-address"));
  EXPECT_FALSE(bad.passed);
  EXPECT_EQ(bad.message.rfind("Invalid server URL 'https://[not-an-address': ", 0), 0u) << bad.message;
}

TEST_F(RunnerTest, ConnectedWithTheServersVersionAndClusterAdmin) {
  auto version = json_answer(200, R"({"major":"1","minor":"34","gitVersion":"v1.34.4"})");
  version.delay = 30ms;
  FakeApiServer api(pki_, version, json_answer(201, R"({"status":{"allowed":true}})"));
  auto c = config_for(api.server.port());
  auto r = diagnose(c, client_for(c));
  EXPECT_EQ(r.status, "connected");
  EXPECT_EQ(r.serverVersion, "v1.34.4");
  EXPECT_TRUE(r.remediation.empty());
  EXPECT_EQ(stage_names(r), (std::vector<std::string>{"authentication", "network", "rbac", "tls"}));
  EXPECT_EQ(json::write(r.stages.at("network").details), R"({"host":"127.0.0.1:)" + api.server.port() + R"("})");
  EXPECT_EQ(r.stages.at("authentication").message, "Anonymous or default credential configured");
  EXPECT_EQ(r.stages.at("tls").message, "TLS verified, cluster version v1.34.4");
  EXPECT_EQ(json::write(r.stages.at("tls").details), R"({"version":"v1.34.4"})");
  EXPECT_EQ(r.stages.at("rbac").message, "Cluster-admin permissions verified");
  EXPECT_EQ(json::write(r.stages.at("rbac").details), R"({"clusterAdmin":true,"listNamespaces":true})");
  // A connected result reports the version request's duration.
  EXPECT_GE(r.stages.at("tls").latencyMs, 30);
  EXPECT_EQ(r.latencyMs, r.stages.at("tls").latencyMs);
}

TEST_F(RunnerTest, VersionAndReviewAnswers) {
  const auto allowed = json_answer(201, R"({"status":{"allowed":true}})");
  const auto denied = json_answer(201, R"({"status":{"allowed":false}})");
  const auto forbidden = json_answer(403, R"({"kind":"Status","code":403})");
  struct Case {
    const char* name;
    TestResponse version;
    TestResponse review;
    std::optional<TestResponse> list_review;
    bool with_client;
    const char* status;
    const char* tls_message;
    const char* rbac_message;  // "" when the stage must be absent
    const char* details;       // of the rbac stage
  } cases[] = {
      {"version 401",
       json_answer(401, R"({"kind":"Status","code":401})"),
       json_answer(201, "{}"),
       {},
       true,
       "failed",
       "API server returned HTTP status 401 (401 Unauthorized)",
       "",
       ""},
      {"version 503",
       json_answer(503, "down"),
       json_answer(201, "{}"),
       {},
       true,
       "failed",
       "API server returned HTTP status 503 (503 Service Unavailable)",
       "",
       ""},
      {"neither admin nor lister", json_answer(200, R"({"major":"1"})"), denied, denied, true, "connected",
       "TLS verified, cluster version Kubernetes API (healthy)", "Namespace-scoped permissions verified",
       R"({"clusterAdmin":false,"listNamespaces":false})"},
      // The "view" role lists namespaces and is no admin.
      {"lister but no admin", json_answer(200, R"({"gitVersion":"v1"})"), denied, allowed, true, "connected",
       "TLS verified, cluster version v1", "Not cluster-admin; namespaces may be listed cluster-wide",
       R"({"clusterAdmin":false,"listNamespaces":true})"},
      {"admin review refused", json_answer(200, "ok"), forbidden, allowed, true, "connected",
       "TLS verified, cluster version Kubernetes API (healthy)", "RBAC check deferred (assumed active)",
       R"({"clusterAdmin":false})"},
      {"list review refused", json_answer(200, "ok"), denied, forbidden, true, "connected",
       "TLS verified, cluster version Kubernetes API (healthy)", "RBAC check deferred (assumed active)",
       R"({"clusterAdmin":false})"},
      {"no client",
       json_answer(200, R"({"gitVersion":"v1"})"),
       json_answer(201, "{}"),
       {},
       false,
       "degraded",
       "TLS verified, cluster version v1",
       "No client available for RBAC verification",
       "{}"},
  };
  for (const auto& c : cases) {
    FakeApiServer api(pki_, c.version, c.review, false, c.list_review);
    auto config = config_for(api.server.port());
    auto r = diagnose(config, c.with_client ? client_for(config) : nullptr);
    EXPECT_EQ(r.status, c.status) << c.name;
    ASSERT_TRUE(r.stages.contains("tls")) << c.name;
    EXPECT_EQ(r.stages.at("tls").message, c.tls_message) << c.name;
    if (std::string(c.rbac_message).empty()) {
      EXPECT_FALSE(r.stages.contains("rbac")) << c.name;
      EXPECT_EQ(r.remediation, c.tls_message) << c.name;
      EXPECT_TRUE(r.serverVersion.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(r.stages.contains("rbac")) << c.name;
    EXPECT_EQ(r.stages.at("rbac").message, c.rbac_message) << c.name;
    EXPECT_EQ(r.stages.at("rbac").passed, c.with_client) << c.name;
    EXPECT_EQ(json::write(r.stages.at("rbac").details), c.details) << c.name;
  }
}

TEST_F(RunnerTest, UntrustedServerFailsTheTlsStage) {
  FakeApiServer api(pki_, json_answer(200, "{}"), json_answer(201, "{}"));
  auto c = config_for(api.server.port());
  c.tls.ca_pem = kube::testing::other_ca_pem();
  auto r = diagnose(c, nullptr);
  EXPECT_EQ(r.status, "failed");
  EXPECT_EQ(r.remediation.rfind("TLS/API handshake failed: ", 0), 0u) << r.remediation;
  EXPECT_NE(r.remediation.find("certificate"), std::string::npos) << r.remediation;
}

TEST_F(RunnerTest, VersionCheckUsesTheContextsWholeClientConfiguration) {
  // A server that wants a client certificate, reached through a proxy by a
  // name its certificate does not hold, trusting an authority from a file,
  // with a token read from a file.
  FakeApiServer api(pki_, json_answer(200, R"({"gitVersion":"v1.34.4"})"),
                    json_answer(201, R"({"status":{"allowed":true}})"), /*want_client_cert=*/true);
  kube::testing::TestProxy proxy;
  auto client = pki_.client("diagnosed-user", kube::testing::KeyType::ecdsa, kube::testing::KeyFormat::pkcs8);
  write_file("ca.crt", pki_.ca_pem());
  write_file("client.crt", client.cert_pem);
  write_file("client.key", client.key_pem);
  write_file("token", "file-token\n");
  const std::string kubeconfig = write_file("config", R"(apiVersion: v1
kind: Config
current-context: ctx-a
clusters:
- name: c
  cluster:
    server: https://localhost:)" + api.server.port() + R"(
    certificate-authority: ca.crt
    tls-server-name: kube.test
    proxy-url: http://127.0.0.1:)" + proxy.port() + R"(
users:
- name: u
  user:
    client-certificate: client.crt
    client-key: client.key
    tokenFile: token
contexts:
- name: ctx-a
  context: {cluster: c, user: u}
)");
  auto loaded = kube::kubeconfig::load_file(kubeconfig);
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  auto config = kube::transport_config_for_context(*loaded, "ctx-a");
  ASSERT_TRUE(config.ok()) << config.error().text();

  auto tls = run(runner_.probeTLSAndHealth(CallContext::with_timeout(10s), *config));
  EXPECT_TRUE(tls.stage.passed) << tls.stage.message;
  EXPECT_EQ(tls.version, "v1.34.4");
  auto requests = api.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/version");
  EXPECT_EQ(requests[0].client_cn, "diagnosed-user");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer file-token");
  ASSERT_EQ(proxy.connects().size(), 1u);
  EXPECT_EQ(proxy.connects()[0].first, "localhost:" + api.server.port());
}

}  // namespace
}  // namespace lumavane::diagnostics
