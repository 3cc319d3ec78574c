#include "kube/clientconfig/client_config.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "kube/auth/exec_credential_source.hpp"
#include "kube/auth/token_file_source.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::kube {
namespace {

namespace fs = std::filesystem;

// Each case is a kubeconfig file written into its own directory with the
// certificate files it names relative to itself.
class ClientConfig : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("client_config_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "certs");
    std::ofstream(dir_ / "certs" / "ca.crt") << "CA-FROM-FILE";
    std::ofstream(dir_ / "certs" / "client.crt") << "CERT-FROM-FILE";
    std::ofstream(dir_ / "certs" / "client.key") << "KEY-FROM-FILE";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A one-context kubeconfig "c" with the given cluster and user members.
  Result<TransportConfig> build(const std::string& cluster, const std::string& user, std::string_view name = "c") {
    std::string text =
        "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
        "clusters:\n- name: k\n  cluster:\n" +
        indent(cluster) + "users:\n- name: u\n  user:\n" + indent(user) +
        "contexts:\n- name: c\n  context: {cluster: k, user: u}\n";
    auto path = (dir_ / "config").string();
    std::ofstream(path) << text;
    auto config = kubeconfig::load_file(path);
    if (!config) return config.error();
    return transport_config_for_context(*config, name);
  }

  static std::string indent(const std::string& members) {
    std::string out;
    std::size_t start = 0;
    while (start < members.size()) {
      auto end = members.find('\n', start);
      if (end == std::string::npos) end = members.size();
      out += "    " + members.substr(start, end - start) + "\n";
      start = end + 1;
    }
    if (out.empty()) out = "    {}\n";
    return out;
  }

  std::string path(const char* rel) const { return (dir_ / rel).string(); }

  fs::path dir_;
};

const char* const kServer = "server: https://192.0.2.10:6443/base/";

TEST_F(ClientConfig, BuildsTheTransportConfigurationOfAContext) {
  struct Case {
    const char* name;
    std::string cluster;
    std::string user;
    std::function<void(const TransportConfig&)> check;
  };
  const Case cases[] = {
      {"server, authority data, name and token",
       std::string(kServer) + "\ncertificate-authority-data: Q0EtREFUQQ==\ntls-server-name: api.internal", "token: tok",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.scheme, "https");
         EXPECT_EQ(t.host, "192.0.2.10");
         EXPECT_EQ(t.port, "6443");
         EXPECT_EQ(t.path_prefix, "/base");
         EXPECT_EQ(t.tls.ca_pem, "CA-DATA");
         EXPECT_EQ(t.tls.server_name, "api.internal");
         EXPECT_FALSE(t.tls.insecure_skip_verify);
         EXPECT_EQ(t.bearer_token, "tok");
         EXPECT_EQ(t.credentials, nullptr);
         EXPECT_EQ(t.request_timeout, std::chrono::seconds(10));
         EXPECT_EQ(t.qps, 50);
         EXPECT_EQ(t.burst, 100);
       }},
      {"files relative to the kubeconfig", std::string(kServer) + "\ncertificate-authority: certs/ca.crt",
       "client-certificate: certs/client.crt\nclient-key: ./certs/../certs/client.key",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.tls.ca_pem, "CA-FROM-FILE");
         EXPECT_EQ(t.tls.client_cert_pem, "CERT-FROM-FILE");
         EXPECT_EQ(t.tls.client_key_pem, "KEY-FROM-FILE");
         EXPECT_TRUE(t.bearer_token.empty());
         EXPECT_EQ(t.credentials, nullptr);
       }},
      {"certificate as data, system roots", "server: https://k.example",
       "client-certificate-data: Q0VSVA==\nclient-key-data: S0VZ",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.port, "443");
         EXPECT_EQ(t.tls.ca_pem, "");
         EXPECT_EQ(t.tls.client_cert_pem, "CERT");
         EXPECT_EQ(t.tls.client_key_pem, "KEY");
       }},
      {"insecure", std::string(kServer) + "\ninsecure-skip-tls-verify: true", "",
       [](const TransportConfig& t) {
         EXPECT_TRUE(t.tls.insecure_skip_verify);
         EXPECT_TRUE(t.bearer_token.empty());
         EXPECT_EQ(t.credentials, nullptr);
       }},
      {"token file wins over a token beside it", kServer, "token: old\ntokenFile: secrets/token",
       [this](const TransportConfig& t) {
         EXPECT_TRUE(t.bearer_token.empty());
         auto* source = dynamic_cast<TokenFileSource*>(t.credentials.get());
         ASSERT_NE(source, nullptr);
         EXPECT_EQ(source->path(), path("secrets/token"));
       }},
      {"basic auth", kServer, "username: admin\npassword: pw",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.username, "admin");
         EXPECT_EQ(t.password, "pw");
         EXPECT_TRUE(t.bearer_token.empty());
       }},
      {"auth-provider id-token", kServer, "auth-provider:\n  name: oidc\n  config: {id-token: idt, refresh-token: r}",
       [](const TransportConfig& t) { EXPECT_EQ(t.bearer_token, "idt"); }},
      {"static token wins over exec", kServer,
       "token: tok\nexec: {apiVersion: client.authentication.k8s.io/v1beta1, command: plugin}",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.bearer_token, "tok");
         EXPECT_EQ(t.credentials, nullptr);
       }},
      {"impersonation", kServer,
       "token: tok\nas: jane\nas-uid: \"7\"\nas-groups: [ops, dev]\nas-user-extra: {scopes: [view, edit]}",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.impersonate.user, "jane");
         EXPECT_EQ(t.impersonate.uid, "7");
         EXPECT_EQ(t.impersonate.groups, (std::vector<std::string>{"ops", "dev"}));
         EXPECT_EQ(t.impersonate.extra.at("scopes"), (std::vector<std::string>{"view", "edit"}));
       }},
      {"proxy", std::string(kServer) + "\nproxy-url: http://proxy.internal:3128", "",
       [](const TransportConfig& t) { EXPECT_EQ(t.proxy_url, "http://proxy.internal:3128"); }},
      {"plain http", "server: http://127.0.0.1:8080", "",
       [](const TransportConfig& t) {
         EXPECT_EQ(t.scheme, "http");
         EXPECT_EQ(t.port, "8080");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = build(c.cluster, c.user);
    ASSERT_TRUE(t.ok()) << t.error().text();
    c.check(*t);
  }
}

TEST_F(ClientConfig, ExecPluginsGetTheirSpec) {
  auto t = build(std::string(kServer) + "\ncertificate-authority: certs/ca.crt\n" +
                     "extensions:\n- name: client.authentication.k8s.io/exec\n  extension: {audience: dev}",
                 "exec:\n  apiVersion: client.authentication.k8s.io/v1beta1\n  command: ./bin/get-token\n"
                 "  args: [--region, eu]\n  env: [{name: MODE, value: fast}]\n  installHint: get it\n"
                 "  provideClusterInfo: true");
  ASSERT_TRUE(t.ok()) << t.error().text();
  auto* source = dynamic_cast<ExecCredentialSource*>(t->credentials.get());
  ASSERT_NE(source, nullptr);
  const ExecPluginSpec& spec = source->spec();
  EXPECT_EQ(spec.command, path("bin/get-token"));
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--region", "eu"}));
  EXPECT_EQ(spec.env, (std::vector<std::pair<std::string, std::string>>{{"MODE", "fast"}}));
  EXPECT_EQ(spec.install_hint, "get it");
  EXPECT_EQ(spec.interactive_mode, ExecInteractiveMode::if_available);
  ASSERT_TRUE(spec.cluster.has_value());
  EXPECT_EQ(spec.cluster->server, "https://192.0.2.10:6443/base/");
  EXPECT_EQ(spec.cluster->certificate_authority_pem, "CA-FROM-FILE");
  EXPECT_EQ(spec.cluster->config, (boost::json::value{{"audience", "dev"}}));

  // A bare name stays a name for PATH; no cluster information unless asked.
  auto bare =
      build(kServer, "exec: {apiVersion: client.authentication.k8s.io/v1, command: aws, interactiveMode: Never}");
  ASSERT_TRUE(bare.ok()) << bare.error().text();
  const auto& bare_spec = dynamic_cast<ExecCredentialSource&>(*bare->credentials).spec();
  EXPECT_EQ(bare_spec.command, "aws");
  EXPECT_EQ(bare_spec.interactive_mode, ExecInteractiveMode::never);
  EXPECT_FALSE(bare_spec.cluster.has_value());
}

TEST_F(ClientConfig, RefusesContradictoryOrUnusableSettings) {
  struct Case {
    const char* name;
    std::string cluster;
    std::string user;
    const char* want;
  };
  const Case cases[] = {
      {"no server", "insecure-skip-tls-verify: true", "", "cluster \"k\" has no server"},
      {"bad server", "server: ftp://k", "", "cluster \"k\": server URL must use https or http"},
      {"authority both ways",
       std::string(kServer) + "\ncertificate-authority: certs/ca.crt\ncertificate-authority-data: QQ==", "",
       "sets both certificate-authority-data and certificate-authority"},
      {"insecure with authority",
       std::string(kServer) + "\ninsecure-skip-tls-verify: true\ncertificate-authority-data: QQ==", "",
       "insecure-skip-tls-verify together with a certificate authority"},
      {"missing authority file", std::string(kServer) + "\ncertificate-authority: certs/absent.crt", "",
       "reading certificate-authority file"},
      {"certificate both ways", kServer,
       "client-certificate: certs/client.crt\nclient-certificate-data: QQ==\nclient-key: certs/client.key",
       "sets both client-certificate-data and client-certificate"},
      {"key both ways", kServer,
       "client-certificate: certs/client.crt\nclient-key: certs/client.key\nclient-key-data: QQ==",
       "sets both client-key-data and client-key"},
      {"certificate without key", kServer, "client-certificate: certs/client.crt",
       "a client certificate without a client key"},
      {"key without certificate", kServer, "client-key-data: czNjcjN0", "a client key without a client certificate"},
      {"token and basic", kServer, "token: s3cr3t\nusername: admin\npassword: s3cr3t", "more than one of token"},
      {"token file and auth-provider", kServer, "tokenFile: t\nauth-provider: {name: oidc, config: {id-token: s3cr3t}}",
       "more than one of token"},
      {"exec and auth-provider", kServer,
       "exec: {apiVersion: client.authentication.k8s.io/v1beta1, command: p}\n"
       "auth-provider: {name: oidc, config: {id-token: s3cr3t}}",
       "both an exec plugin and an auth-provider"},
      {"auth-provider without id-token", kServer, "auth-provider: {name: gcp, config: {access-token: s3cr3t}}",
       "auth-provider \"gcp\" holds no id-token"},
      {"exec v1 without interactive mode", kServer, "exec: {apiVersion: client.authentication.k8s.io/v1, command: p}",
       "needs interactiveMode"},
      {"exec with an unknown interactive mode", kServer,
       "exec: {apiVersion: client.authentication.k8s.io/v1, command: p, interactiveMode: Sometimes}",
       "interactiveMode \"Sometimes\" is not one of"},
      {"exec of a retired version", kServer, "exec: {apiVersion: client.authentication.k8s.io/v1alpha1, command: p}",
       "is not supported"},
      {"impersonated groups without user", kServer, "token: s3cr3t\nas-groups: [ops]", "without a user (as)"},
      {"socks proxy", std::string(kServer) + "\nproxy-url: socks5://user:s3cr3t@proxy:1080", "", "proxy-url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = build(c.cluster, c.user);
    ASSERT_FALSE(t.ok());
    EXPECT_NE(t.error().text().find(c.want), std::string::npos) << t.error().text();
    EXPECT_EQ(t.error().text().find("s3cr3t"), std::string::npos) << t.error().text();
  }
}

TEST_F(ClientConfig, FindsTheContextAndWhatItNames) {
  std::ofstream(dir_ / "multi") << R"(current-context: two
clusters:
- {name: k1, cluster: {server: "https://one:6443"}}
- {name: k2, cluster: {server: "https://two:6443"}}
users:
- {name: u, user: {token: t}}
contexts:
- {name: one, context: {cluster: k1, user: u}}
- {name: two, context: {cluster: k2}}
- {name: lost-cluster, context: {cluster: nowhere, user: u}}
- {name: lost-user, context: {cluster: k1, user: nobody}}
)";
  auto config = kubeconfig::load_file((dir_ / "multi").string());
  ASSERT_TRUE(config.ok()) << config.error().text();

  auto current = transport_config_for_context(*config, "");
  ASSERT_TRUE(current.ok()) << current.error().text();
  EXPECT_EQ(current->host, "two");
  EXPECT_TRUE(current->bearer_token.empty());  // no user: anonymous
  auto one = transport_config_for_context(*config, "one");
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->host, "one");
  EXPECT_EQ(one->bearer_token, "t");

  struct Case {
    const char* context;
    const char* want;
  };
  const Case cases[] = {
      {"ONE", "context \"ONE\" does not exist in the kubeconfig"},
      {"lost-cluster", "cluster \"nowhere\" of context \"lost-cluster\" does not exist"},
      {"lost-user", "user \"nobody\" of context \"lost-user\" does not exist"},
  };
  for (const auto& c : cases) {
    auto t = transport_config_for_context(*config, c.context);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().text(), c.want);
  }
  auto none = transport_config_for_context(kubeconfig::Config{}, "");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "no context given and the kubeconfig has no current-context");
}

TEST_F(ClientConfig, StreamsDropOnlyTheRequestLimit) {
  auto t = build(kServer, "tokenFile: secrets/token");
  ASSERT_TRUE(t.ok()) << t.error().text();
  auto streams = for_long_lived_streams(*t);
  EXPECT_FALSE(streams.request_timeout.has_value());
  EXPECT_EQ(streams.credentials, t->credentials);
  EXPECT_EQ(streams.qps, t->qps);
  EXPECT_EQ(streams.burst, t->burst);
  EXPECT_EQ(streams.host, t->host);
}

}  // namespace
}  // namespace lumavane::kube
