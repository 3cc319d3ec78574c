#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "diagnostics/program_lookup.hpp"
#include "diagnostics/runner.hpp"
#include "json/write.hpp"
#include "kube/auth/exec_credential_source.hpp"
#include "kube/auth/token_file_source.hpp"

namespace lumavane::diagnostics {
namespace {

namespace fs = std::filesystem;
using kube::kubeconfig::AuthInfo;
using kube::kubeconfig::ExecConfig;

class PluginDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("probe_auth_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "other");
    fs::create_directories(root_ / "bin" / "a-directory");
    write(root_ / "bin" / "kube-login", 0755);
    write(root_ / "other" / "not-executable", 0644);
    path_ = (root_ / "nowhere").string() + "::" + (root_ / "other").string() + ":" + (root_ / "bin").string() + "/";
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& p, mode_t mode) {
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), mode);
  }

  fs::path root_;
  std::string path_;
};

TEST_F(PluginDirs, ProgramFoundAsAShellWould) {
  struct Case {
    std::string command;
    bool found;
  } cases[] = {
      {"kube-login", true},
      {"not-executable", false},
      {"a-directory", false},
      {"missing", false},
      {"", false},
      {(root_ / "bin" / "kube-login").string(), true},
      {(root_ / "other" / "not-executable").string(), false},
      // A name with a slash is not searched on PATH.
      {"bin/kube-login", false},
  };
  for (const auto& c : cases) EXPECT_EQ(program_found(c.command, path_), c.found) << c.command;
}

TEST_F(PluginDirs, AuthenticationRulesInOrder) {
  auto exec_user = [](std::string command) {
    AuthInfo u;
    u.exec = ExecConfig{};
    u.exec->command = std::move(command);
    u.exec->args = {"get-token", "--cluster", "prod"};
    return u;
  };
  AuthInfo cert_file;
  cert_file.client_certificate = "/etc/client.crt";
  AuthInfo cert_data;
  cert_data.client_certificate_data = "PEM";
  AuthInfo token;
  token.token = "t";
  AuthInfo token_file;
  token_file.token_file = "/var/run/token";
  AuthInfo missing_plugin = exec_user("aws-iam-authenticator");
  AuthInfo exec_and_cert = exec_user("kube-login");
  exec_and_cert.client_certificate_data = "PEM";
  AuthInfo provider_only;
  provider_only.auth_provider = kube::kubeconfig::AuthProvider{};
  AuthInfo relative = exec_user("./bin/kube-login");
  relative.origin = (root_ / "config").string();

  auto exec_source = [](std::string command) {
    kube::ExecPluginSpec spec;
    spec.command = std::move(command);
    spec.api_version = std::string(kube::kExecApiV1);
    kube::TransportConfig c;
    c.credentials = *kube::ExecCredentialSource::create(spec);
    return c;
  };
  kube::TransportConfig exec_found = exec_source("kube-login");
  kube::TransportConfig exec_missing = exec_source("gke-gcloud-auth-plugin");
  kube::TransportConfig with_cert;
  with_cert.tls.client_cert_pem = "PEM";
  kube::TransportConfig with_token;
  with_token.bearer_token = "t";
  kube::TransportConfig with_token_file;
  with_token_file.credentials = std::make_shared<kube::TokenFileSource>("/var/run/token");
  kube::TransportConfig plain;

  struct Case {
    const char* name;
    const AuthInfo* user;
    const kube::TransportConfig* config;
    bool passed;
    std::string message;
    std::string details;
  } cases[] = {
      {"1 exec plugin missing", &missing_plugin, &with_cert, false,
       "Credential helper binary 'aws-iam-authenticator' was not found in system PATH. Please install the CLI plugin.",
       R"({"command":"aws-iam-authenticator"})"},
      {"2 exec plugin found", &exec_and_cert, &plain, true, "Exec plugin 'kube-login' found in PATH and configured",
       R"({"args":["get-token","--cluster","prod"],"command":"kube-login"})"},
      {"2 relative command against the entry's file", &relative, nullptr, true,
       "Exec plugin './bin/kube-login' found in PATH and configured",
       R"({"args":["get-token","--cluster","prod"],"command":"./bin/kube-login"})"},
      {"3 certificate file", &cert_file, &with_token, true, "Client X.509 certificate and private key configured", ""},
      {"3 certificate data", &cert_data, nullptr, true, "Client X.509 certificate and private key configured", ""},
      {"4 token", &token, &exec_missing, true, "Bearer token authentication configured", ""},
      {"4 token file", &token_file, nullptr, true, "Bearer token authentication configured", ""},
      {"5 config exec missing", nullptr, &exec_missing, false,
       "Credential helper binary 'gke-gcloud-auth-plugin' was not found in PATH", ""},
      {"6 config exec found", &provider_only, &exec_found, true, "Exec plugin 'kube-login' configured", ""},
      {"7 config certificate", nullptr, &with_cert, true, "Client X.509 certificate and private key configured", ""},
      {"8 config token", nullptr, &with_token, true, "Bearer token authentication configured", ""},
      {"8 config token file", nullptr, &with_token_file, true, "Bearer token authentication configured", ""},
      {"9 nothing", nullptr, nullptr, true, "Anonymous or default credential configured", ""},
      {"9 auth-provider only", &provider_only, &plain, true, "Anonymous or default credential configured", ""},
  };
  Runner runner;
  for (const auto& c : cases) {
    auto stage = runner.probeAuth(c.user, c.config, path_);
    EXPECT_EQ(stage.name, "authentication") << c.name;
    EXPECT_EQ(stage.passed, c.passed) << c.name;
    EXPECT_EQ(stage.message, c.message) << c.name;
    EXPECT_EQ(stage.latencyMs, 0) << c.name;
    EXPECT_EQ(stage.details.empty() ? "" : json::write(stage.details), c.details) << c.name;
  }
}

}  // namespace
}  // namespace lumavane::diagnostics
