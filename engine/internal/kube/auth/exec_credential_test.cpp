#include "kube/auth/exec_credential.hpp"

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::kube {
namespace {

namespace bj = boost::json;

TEST(ExecInfo, NamesTheVersionAndTellsTheClusterOnlyWhenAsked) {
  ExecPluginSpec spec;
  spec.api_version = std::string(kExecApiV1);
  EXPECT_EQ(exec_info_json(spec, false),
            R"({"kind":"ExecCredential","apiVersion":"client.authentication.k8s.io/v1","spec":{"interactive":false}})");

  spec.api_version = std::string(kExecApiV1beta1);
  spec.cluster = ExecClusterInfo{};
  spec.cluster->server = "https://k:6443/base";
  spec.cluster->certificate_authority_pem = "PEM";
  spec.cluster->config = bj::value{{"audience", "dev"}};
  EXPECT_EQ(bj::parse(exec_info_json(spec, false)), bj::parse(R"({
    "kind": "ExecCredential", "apiVersion": "client.authentication.k8s.io/v1beta1",
    "spec": {"interactive": false, "cluster": {"server": "https://k:6443/base",
      "certificate-authority-data": "UEVN", "config": {"audience": "dev"}}}})"));

  spec.cluster->tls_server_name = "api";
  spec.cluster->insecure_skip_tls_verify = true;
  spec.cluster->proxy_url = "http://proxy:3128";
  spec.cluster->disable_compression = true;
  auto cluster = bj::parse(exec_info_json(spec, false)).at("spec").at("cluster");
  EXPECT_EQ(cluster.at("tls-server-name"), "api");
  EXPECT_EQ(cluster.at("insecure-skip-tls-verify"), true);
  EXPECT_EQ(cluster.at("proxy-url"), "http://proxy:3128");
  EXPECT_EQ(cluster.at("disable-compression"), true);
}

TEST(ExecCredentialAnswer, ReadsTokensCertificatesAndExpiry) {
  auto token = parse_exec_credential(
      R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":"t1"}})",
      kExecApiV1);
  ASSERT_TRUE(token.ok()) << token.error().text();
  EXPECT_EQ(token->bearer_token, "t1");
  EXPECT_FALSE(token->expiry.has_value());

  auto cert = parse_exec_credential(R"({"apiVersion":"client.authentication.k8s.io/v1beta1","kind":"ExecCredential",
    "status":{"clientCertificateData":"CERT","clientKeyData":"KEY","expirationTimestamp":"2030-01-02T03:04:05Z"}})",
                                    kExecApiV1beta1);
  ASSERT_TRUE(cert.ok()) << cert.error().text();
  EXPECT_EQ(cert->bearer_token, "");
  EXPECT_EQ(cert->client_cert_pem, "CERT");
  EXPECT_EQ(cert->client_key_pem, "KEY");
  ASSERT_TRUE(cert->expiry.has_value());
  EXPECT_EQ(*cert->expiry, *parse_rfc3339("2030-01-02T03:04:05Z"));
}

TEST(ExecCredentialAnswer, RejectsUnusableAnswersWithoutQuotingThem) {
  struct Case {
    const char* output;
    const char* want;
  };
  const Case cases[] = {
      {"s3cr3t not json", "not a JSON object"},
      {R"(["s3cr3t"])", "not a JSON object"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1beta1","kind":"ExecCredential","status":{"token":"s3cr3t"}})",
       "not an ExecCredential of client.authentication.k8s.io/v1"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"s3cr3t"}})", "not an ExecCredential"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential"})", "no status"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{}})",
       "neither a token nor a client certificate"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"clientKeyData":"s3cr3t"}})",
       "only one of client certificate and key"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":7}})",
       "status.token is not a string"},
      {R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential",
          "status":{"token":"s3cr3t","expirationTimestamp":"s3cr3t"}})",
       "expirationTimestamp is not an RFC 3339 time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto cred = parse_exec_credential(c.output, kExecApiV1);
    ASSERT_FALSE(cred.ok());
    EXPECT_NE(cred.error().text().find(c.want), std::string::npos) << cred.error().text();
    EXPECT_EQ(cred.error().text().find("s3cr3t"), std::string::npos);
  }
}

TEST(ExecPluginSpecCheck, RejectsSpecsNoRunCouldServe) {
  ExecPluginSpec good;
  good.command = "plugin";
  good.api_version = std::string(kExecApiV1);
  EXPECT_TRUE(validate_exec_plugin_spec(good).ok());

  auto no_command = good;
  no_command.command.clear();
  auto old_version = good;
  old_version.api_version = "client.authentication.k8s.io/v1alpha1";
  auto nameless_env = good;
  nameless_env.env = {{"", "x"}};
  for (const auto* spec : {&no_command, &old_version, &nameless_env})
    EXPECT_FALSE(validate_exec_plugin_spec(*spec).ok());
  EXPECT_NE(validate_exec_plugin_spec(old_version).error().text().find("v1alpha1\" is not supported"),
            std::string::npos);
}

}  // namespace
}  // namespace lumavane::kube
