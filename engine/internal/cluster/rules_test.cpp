// The pure rules of the store: names, endpoints, providers and credentials.

#include <gtest/gtest.h>

#include "cluster/context_summary.hpp"
#include "cluster/endpoint_rules.hpp"
#include "cluster/names.hpp"
#include "json/write.hpp"

namespace lumavane::cluster {
namespace {

TEST(SanitizeConfigName, KeepsOnlyLettersDigitsDashAndUnderscore) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"prod east/1", "prod_east_1"},
      {"config.yaml", "config_yaml"},
      {"Team-A_2", "Team-A_2"},
      {"café", "caf_"},  // one code point, two bytes: one "_"
      {"日本", "__"},
      {"a\xff"
       "b",
       "a_b"},  // an invalid byte counts as one
      {"default (k3s)", "default__k3s_"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeConfigName(c.in), c.out) << c.in;
}

TEST(FileNameBase, GivenNameThenCurrentContextThenCluster) {
  EXPECT_EQ(file_name_base("my name", "ctx"), "my_name");
  EXPECT_EQ(file_name_base("", "kind-kind"), "kind-kind");
  EXPECT_EQ(file_name_base("", ""), "cluster");
}

TEST(DetectedImportTag, BaseNameWithoutExtensionElseCluster) {
  const struct {
    const char* path;
    const char* tag;
  } cases[] = {
      {"/home/u/.kube/config", "config"},        {"/home/u/.kube/prod.yaml", "prod"},
      {"/home/u/.kubeconfig", "cluster"},        {"/home/u/kind.config.yaml", "kind.config"},
      {"/home/u/.kube/.hidden.yaml", ".hidden"}, {"local.yaml", "local"},
  };
  for (const auto& c : cases) EXPECT_EQ(detected_import_tag(c.path), c.tag) << c.path;
}

TEST(EqualFold, IgnoresCaseOfAnyScript) {
  EXPECT_TRUE(equal_fold("PROD", "prod"));
  EXPECT_TRUE(equal_fold("Straße-ÄRGER", "straße-ärger"));
  EXPECT_TRUE(equal_fold("ΣΙΣΥΦΟΣ", "σισυφοσ"));
  EXPECT_FALSE(equal_fold("prod", "prod (x)"));
  EXPECT_FALSE(equal_fold("prod", "prd"));
  EXPECT_TRUE(equal_fold("a\xff", "A\xff"));
  EXPECT_FALSE(equal_fold("a\xff", "a\xfe"));
}

TEST(NormalizeServerURL, AddsSchemeAndDefaultPort) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"192.0.2.7", "https://192.0.2.7:6443"},
      {"http://192.0.2.7:8080", "http://192.0.2.7:8080"},
      {"https://192.0.2.7/base", "https://192.0.2.7:6443/base"},
      {"https://192.0.2.7:443", "https://192.0.2.7:443"},
      {"api.example.com", "https://api.example.com:6443"},
      // IPv6 literals hold ":" but name no port.
      {"[::1]", "https://[::1]:6443"},
      {"https://[2001:db8::1]/", "https://[2001:db8::1]:6443/"},
      {"https://[::1]:7443", "https://[::1]:7443"},
      {"https://host:", "https://host:6443"},
      // Not a URL: only the scheme is added.
      {"bad host name", "https://bad host name"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeServerURL(c.in), c.out) << c.in;
}

TEST(ServerUrlToStore, OnlyAbsoluteHttpUrlsWithAHost) {
  const struct {
    std::string typed;
    std::string want;  // empty when refused
  } cases[] = {
      // Stored as written: a URL without a port means its scheme's own.
      {"https://X.gr7.eu-west-1.eks.amazonaws.com", "https://X.gr7.eu-west-1.eks.amazonaws.com"},
      {"https://192.0.2.7:6443", "https://192.0.2.7:6443"},
      {"http://h:8080/prefix", "http://h:8080/prefix"},
      {"HTTPS://h.example", "HTTPS://h.example"},
      {"https://[::1]:7443", "https://[::1]:7443"},
      {"https://h.example./", "https://h.example./"},
      // A bare host is no absolute URL.
      {"192.0.2.7", ""},
      {"[::1]:7443", ""},
      {"h.example:6443", ""},
      {"../../etc/passwd", ""},
      {"bad host name", ""},
      {std::string("https://host\0name", 17), ""},
      {"https://host\nname", ""},
      {"ftp://h", ""},
      {"file:///etc/passwd", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"https://-h-", ""},
      {"https://a..b", ""},
      {"https://h%2e.example", ""},
      {"https://user:secret@h.example", ""},
      {"https://h.example/?x=1", ""},
      {"https://h.example/#top", ""},
      {"https://h.example:", ""},
      {"https://h.example:0", ""},
      {"https://h.example:99999", ""},
      {"https://" + std::string(2100, 'a'), ""},
  };
  for (const auto& c : cases) {
    auto got = server_url_to_store(c.typed);
    if (c.want.empty()) {
      EXPECT_FALSE(got) << c.typed.substr(0, 40) << " gave " << (got ? *got : "");
    } else {
      ASSERT_TRUE(got) << c.typed << ": " << got.error().text();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(ComparableServer, IgnoresCaseAndTrailingSlashes) {
  EXPECT_EQ(comparable_server("HTTPS://192.0.2.10:6443//"), "https://192.0.2.10:6443");
  EXPECT_EQ(comparable_server("https://192.0.2.10:6443/"), comparable_server("HTTPS://192.0.2.10:6443"));
  EXPECT_EQ(comparable_server(""), "");
}

TEST(InsecureRule, TrueDropsAuthorityFalseKeepsItAbsentChangesNothing) {
  kube::kubeconfig::Cluster base;
  base.certificate_authority = "/ca.pem";
  base.certificate_authority_data = "PEM";
  base.insecure_skip_tls_verify = true;

  auto c = base;
  apply_insecure_rule(c, true);
  EXPECT_TRUE(c.insecure_skip_tls_verify);
  EXPECT_EQ(c.certificate_authority, "");
  EXPECT_EQ(c.certificate_authority_data, "");

  c = base;
  apply_insecure_rule(c, false);
  EXPECT_FALSE(c.insecure_skip_tls_verify);
  EXPECT_EQ(c.certificate_authority, "/ca.pem");
  EXPECT_EQ(c.certificate_authority_data, "PEM");

  c = base;
  apply_insecure_rule(c, std::nullopt);
  EXPECT_EQ(c, base);
}

TEST(DetectAuthType, FirstRuleThatHolds) {
  using kube::kubeconfig::AuthInfo;
  AuthInfo exec_and_token;
  exec_and_token.exec.emplace();
  exec_and_token.token = "t";
  AuthInfo cert_file_and_token;
  cert_file_and_token.client_certificate = "/c.pem";
  cert_file_and_token.token = "t";
  AuthInfo cert_data;
  cert_data.client_certificate_data = "PEM";
  AuthInfo token_file;
  token_file.token_file = "/t";
  AuthInfo provider;
  provider.auth_provider.emplace();
  AuthInfo basic;
  basic.username = "u";
  basic.password = "p";

  EXPECT_EQ(detectAuthType(nullptr), "unknown");
  EXPECT_EQ(detectAuthType(&exec_and_token), "exec");
  EXPECT_EQ(detectAuthType(&cert_file_and_token), "cert");
  EXPECT_EQ(detectAuthType(&cert_data), "cert");
  EXPECT_EQ(detectAuthType(&token_file), "token");
  EXPECT_EQ(detectAuthType(&provider), "oidc");
  EXPECT_EQ(detectAuthType(&basic), "unknown");
}

TEST(DetectProvider, SubstringsOfNameClusterAndServer) {
  struct Case {
    std::string context, cluster, server, want;
  } cases[] = {
      {"my-kind-lab", "c", "https://10.0.0.1:6443", "kind"},
      {"prod", "c", "https://ABC.gr7.us-east-1.EKS.amazonaws.com", "eks"},
      {"geeks", "c", "https://10.0.0.1", "eks"},
      {"minikube", "minikube", "https://192.168.49.2:8443", "minikube"},
      {"gke_proj_zone_c", "c", "https://35.1.1.1", "gke"},
      {"x", "c", "https://storage.googleapis.com", "gke"},
      {"x", "c", "https://myaks-dns.hcp.westeurope.azmk8s.io:443", "aks"},
      {"x", "c", "https://prod.example.org", "generic"},
      // The order decides: kind before eks.
      {"kind-eks", "c", "", "kind"},
  };
  for (const auto& c : cases) EXPECT_EQ(detectProvider(c.context, c.cluster, c.server), c.want) << c.context;
}

TEST(ContextRecords, MembersInWireOrderAndNullForNoContexts) {
  ListContextsResult empty;
  EXPECT_EQ(json::write(json::to_value(empty)), R"({"currentContext":"","contexts":null,"configPath":""})");

  ListContextsResult one;
  one.currentContext = "a";
  one.contexts.push_back({"a", "c", "https://s", "u", "default", true, "generic", "token", "/s/a.kubeconfig"});
  EXPECT_EQ(json::write(json::to_value(one)),
            R"({"currentContext":"a","contexts":[{"name":"a","cluster":"c","server":"https://s","user":"u",)"
            R"("namespace":"default","isCurrent":true,"provider":"generic","authType":"token",)"
            R"("configPath":"/s/a.kubeconfig"}],"configPath":""})");
}

}  // namespace
}  // namespace lumavane::cluster
