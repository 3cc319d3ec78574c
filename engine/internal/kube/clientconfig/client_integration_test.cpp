// Each kind of credential end to end: a kubeconfig file of the test cluster
// (or a copy changed the way a user's file might differ) becomes a client
// configuration, then a client, then requests the API server answers.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "kube/clientconfig/client_config.hpp"
#include "kube/kubeconfig/read.hpp"
#include "kube/kubeconfig/write.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "support/cluster_env.hpp"

namespace lumavane::kube {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_cluster::ClusterEnv;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_lines(const fs::path& p) {
  std::ifstream in(p);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Fixture the tests share. A test loads one of the environment's kubeconfigs, changes it if
// needed, passes it to client_for and then calls list or list_many. Clients are locals of the test
// body, so they are gone before io_, whose executor they use. No thread runs io_ in the
// background: requests make progress only inside a call to io_.run().
class CredentialsEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    dir_ = fs::path(testing::TempDir()) / ("credentials_e2e_" + std::to_string(getpid()) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, such as a run counter that
    // would start above zero.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp stops early; dir_ is then still empty and there is
    // nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  const ClusterEnv& env() const { return ClusterEnv::get(); }

  // Uses EXPECT, since gtest's ASSERT macros fit only void functions. After a failure the test
  // goes on with an empty Config, so loops over its users do nothing.
  static kubeconfig::Config load(const std::string& path) {
    auto config = kubeconfig::load_file(path);
    EXPECT_TRUE(config.ok()) << path << ": " << (config.ok() ? "" : config.error().text());
    return config.ok() ? *config : kubeconfig::Config{};
  }

  // Writes `config` into the test's directory and reads it back, as the
  // engine meets a user's file.
  kubeconfig::Config through_file(const kubeconfig::Config& config, const std::string& name = "config") {
    auto path = (dir_ / name).string();
    auto st = kubeconfig::write_file(config, path);
    EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().text());
    return load(path);
  }

  // Returns null after recording a failure if either step fails, so tests check the pointer with
  // ASSERT_NE before they dereference it.
  std::shared_ptr<Client> client_for(const kubeconfig::Config& config) {
    auto transport = transport_config_for_context(config, "");
    EXPECT_TRUE(transport.ok()) << (transport.ok() ? "" : transport.error().text());
    if (!transport) return nullptr;
    auto client = Client::create(io_.get_executor(), std::move(*transport));
    EXPECT_TRUE(client.ok()) << (client.ok() ? "" : client.error().text());
    return client.ok() ? *client : nullptr;
  }

  // Runs `n` lists of `path` at once and returns their results.
  std::vector<Result<bj::value>> list_many(Client& client, const ResourcePath& path, int n) {
    // Sized before any request starts, so each completion handler can store into its own slot by
    // index, whatever the order of the answers.
    std::vector<Result<bj::value>> results(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Spawning only queues the coroutine. As nothing runs io_ yet, all n requests start together
      // in the run below, on this one thread.
      asio::co_spawn(io_, client.async_list(CallContext::with_timeout(20s), path),
                     [&results, i](std::exception_ptr e, Result<bj::value> r) {
                       if (e) std::rethrow_exception(e);
                       results[static_cast<std::size_t>(i)] = std::move(r);
                     });
    }
    // A run that ends for lack of work leaves the context stopped, and another run would return at
    // once. Restarting lets a test call this several times with one client.
    io_.restart();
    io_.run();
    return results;
  }
  Result<bj::value> list(Client& client, const ResourcePath& path) { return std::move(list_many(client, path, 1)[0]); }

  // The env's exec user with its plugin counting runs in a file of this test.
  kubeconfig::Config exec_config(const fs::path& counter) {
    auto config = load(env().kubeconfig_exec());
    for (auto& [name, user] : config.auth_infos) {
      if (user.exec && user.exec->args.size() == 2) user.exec->args[1] = counter.string();
    }
    return config;
  }

  // An exec user whose plugin answers a stale token on its first run (or
  // always), then the real one; each run adds a line to `runs`.
  kubeconfig::Config stale_first_exec_config(const fs::path& runs, bool always_stale) {
    // The script gets the two arguments set by exec_config: $1 is the file with the real token, $2
    // is the runs file. It adds its line before counting, so the first run sees 1 and answers
    // stale-token, while the second sees 2 and answers the real one. With always_stale the
    // condition becomes [ true ], which holds on each run because the string is not empty.
    auto script = dir_ / "stale-first-plugin";
    std::ofstream(script) << "#!/bin/sh\necho run >> \"$2\"\n"
                          << "if [ " << (always_stale ? "true" : "\"$(wc -l < \"$2\")\" -eq 1")
                          << " ]; then token=stale-token; else token=$(cat \"$1\"); fi\n"
                          << "printf '{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
                             "\"status\":{\"token\":\"%s\"}}' \"$token\"\n";
    // The stream above was a temporary and is closed by now, so the script is complete; without
    // the execute bits it could not be started as a command.
    fs::permissions(script, fs::perms(0755));
    auto config = exec_config(runs);
    for (auto& [name, user] : config.auth_infos) {
      if (user.exec) user.exec->command = script.string();
    }
    return config;
  }

  std::string bearer_token() {
    auto config = load(env().kubeconfig_token());
    return config.auth_infos.empty() ? std::string() : config.auth_infos.begin()->second.token;
  }

  asio::io_context io_;
  fs::path dir_;
};

const ResourcePath kNamespaces = ResourcePath::core("namespaces");
const ResourcePath kDefaultPods = ResourcePath::core("pods").in("default");

TEST_F(CredentialsEndToEnd, AdminCertificateReadsClusterScopedObjects) {
  auto client = client_for(load(env().kubeconfig_admin()));
  ASSERT_NE(client, nullptr);
  auto namespaces = list(*client, kNamespaces);
  ASSERT_TRUE(namespaces.ok()) << namespaces.error().text();
  bool found_default = false;
  for (const auto& item : namespaces->at("items").as_array()) {
    found_default = found_default || item.at("metadata").at("name") == "default";
  }
  EXPECT_TRUE(found_default);
}

TEST_F(CredentialsEndToEnd, CertificateFilesResolveAgainstTheKubeconfigsDirectory) {
  auto config = load(env().kubeconfig_admin());
  fs::create_directories(dir_ / "pki");
  // The embedded data is moved into files and cleared, so the files have to supply the
  // certificates. The file names are the same for each entry, which fits a kubeconfig with one
  // cluster and one user.
  for (auto& [name, cluster] : config.clusters) {
    std::ofstream(dir_ / "pki" / "ca.crt") << cluster.certificate_authority_data;
    cluster.certificate_authority_data.clear();
    cluster.certificate_authority = "pki/ca.crt";
  }
  for (auto& [name, user] : config.auth_infos) {
    std::ofstream(dir_ / "pki" / "client.crt") << user.client_certificate_data;
    std::ofstream(dir_ / "pki" / "client.key") << user.client_key_data;
    user.client_certificate_data.clear();
    user.client_key_data.clear();
    user.client_certificate = "pki/client.crt";
    user.client_key = "./pki/client.key";
  }
  // Read from another working directory than the file's.
  auto client = client_for(through_file(config));
  ASSERT_NE(client, nullptr);
  auto namespaces = list(*client, kNamespaces);
  EXPECT_TRUE(namespaces.ok()) << namespaces.error().text();
}

TEST_F(CredentialsEndToEnd, RestrictedUserIsLimitedToItsNamespace) {
  auto client = client_for(load(env().kubeconfig_restricted()));
  ASSERT_NE(client, nullptr);
  auto own = list(*client, ResourcePath::core("pods").in(env().restricted_namespace()));
  EXPECT_TRUE(own.ok()) << own.error().text();
  auto other = list(*client, kDefaultPods);
  ASSERT_FALSE(other.ok());
  // Forbidden (403) rather than unauthorized (401): the server knows the user but does not grant
  // it this namespace.
  EXPECT_TRUE(is_forbidden(other.error())) << other.error().text();
  auto namespaces = list(*client, kNamespaces);
  ASSERT_FALSE(namespaces.ok());
  EXPECT_TRUE(is_forbidden(namespaces.error())) << namespaces.error().text();
}

TEST_F(CredentialsEndToEnd, TokenUserReadsButCannotWrite) {
  auto client = client_for(load(env().kubeconfig_token()));
  ASSERT_NE(client, nullptr);
  auto pods = list(*client, kDefaultPods);
  EXPECT_TRUE(pods.ok()) << pods.error().text();

  // Boost.JSON turns a braced list into an object when its elements are all pairs that start with
  // a string, which is why the one-member metadata and data need double braces.
  bj::value config_map = {{"apiVersion", "v1"},
                          {"kind", "ConfigMap"},
                          {"metadata", {{"name", "token-user-write"}}},
                          {"data", {{"k", "v"}}}};
  Result<bj::value> created;
  asio::co_spawn(
      io_,
      client->async_create(CallContext::with_timeout(20s), ResourcePath::core("configmaps").in("default"), config_map),
      [&](std::exception_ptr, Result<bj::value> r) { created = std::move(r); });
  io_.restart();
  io_.run();
  ASSERT_FALSE(created.ok());
  EXPECT_TRUE(is_forbidden(created.error())) << created.error().text();
}

TEST_F(CredentialsEndToEnd, AuthProviderIdTokenIsSentAsBearerToken) {
  auto config = load(env().kubeconfig_token());
  for (auto& [name, user] : config.auth_infos) {
    user.auth_provider = kubeconfig::AuthProvider{};
    user.auth_provider->name = "oidc";
    // The token moves into the provider's id-token and is cleared as a plain token, so the plain
    // one can no longer authenticate the request.
    user.auth_provider->config["id-token"] = user.token;
    user.token.clear();
  }
  auto client = client_for(through_file(config));
  ASSERT_NE(client, nullptr);
  auto pods = list(*client, kDefaultPods);
  EXPECT_TRUE(pods.ok()) << pods.error().text();
}

TEST_F(CredentialsEndToEnd, TokenFileIsReadAgainWhenItChanges) {
  std::string token = bearer_token();
  ASSERT_FALSE(token.empty());
  auto put = [&](const std::string& text) {
    // Writing a second file and renaming it over the first replaces the token in one step, so a
    // reader never meets a half-written one. The newline at the end is part of the test: the token
    // must still be accepted.
    std::ofstream(dir_ / "token.new") << text << "\n";
    fs::rename(dir_ / "token.new", dir_ / "token");
  };
  put(token);
  auto config = load(env().kubeconfig_token());
  for (auto& [name, user] : config.auth_infos) {
    user.token.clear();
    user.token_file = "token";
  }
  auto client = client_for(through_file(config));
  ASSERT_NE(client, nullptr);
  auto first = list(*client, kDefaultPods);
  EXPECT_TRUE(first.ok()) << first.error().text();

  // The client is the same as before, so the 401 shows that the file was read again without
  // building a new one.
  put("not-a-valid-token");
  auto rotated = list(*client, kDefaultPods);
  ASSERT_FALSE(rotated.ok());
  EXPECT_TRUE(is_unauthorized(rotated.error())) << rotated.error().text();
  EXPECT_EQ(rotated.error().text().find("not-a-valid-token"), std::string::npos);

  put(token);
  auto back = list(*client, kDefaultPods);
  EXPECT_TRUE(back.ok()) << back.error().text();
}

TEST_F(CredentialsEndToEnd, ImpersonatedUserGetsItsOwnRights) {
  auto config = load(env().kubeconfig_admin());
  for (auto& [name, user] : config.auth_infos) {
    // The client still authenticates as admin, and the server then applies the rights of the named
    // user. Success in the default namespace would mean that the impersonation had no effect.
    user.impersonate = "lumavane-restricted";
    user.impersonate_groups = {"system:authenticated"};
  }
  auto client = client_for(config);
  ASSERT_NE(client, nullptr);
  auto own = list(*client, ResourcePath::core("pods").in(env().restricted_namespace()));
  EXPECT_TRUE(own.ok()) << own.error().text();
  auto other = list(*client, kDefaultPods);
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(is_forbidden(other.error())) << other.error().text();
}

TEST_F(CredentialsEndToEnd, ExecPluginRunsOnceForConcurrentRequestsAndIsCached) {
  auto counter = dir_ / "exec-runs";
  auto client = client_for(exec_config(counter));
  ASSERT_NE(client, nullptr);
  // Twelve requests need a credential at the same moment; a counter of 1 shows that they shared
  // one plugin run. The single requests after them check that the result is kept.
  for (const auto& r : list_many(*client, kDefaultPods, 12)) EXPECT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(read_text(counter), "1\n");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list(*client, kDefaultPods).ok());
  EXPECT_EQ(read_text(counter), "1\n");
}

TEST_F(CredentialsEndToEnd, ExecPluginRunsAgainOnceItsCredentialExpires) {
  auto counter = dir_ / "exec-runs";
  auto config = exec_config(counter);
  for (auto& [name, user] : config.auth_infos) {
    if (user.exec) user.exec->env.push_back({"LUMAVANE_EXEC_PLUGIN_TTL_SECONDS", "1", {}});
  }
  auto client = client_for(config);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(list(*client, kDefaultPods).ok());
  EXPECT_EQ(read_text(counter), "1\n");
  // The credential lives 1 s, so 2.2 s leaves more than a second of margin for it to count as
  // expired.
  std::this_thread::sleep_for(2200ms);
  EXPECT_TRUE(list(*client, kDefaultPods).ok());
  EXPECT_EQ(read_text(counter), "2\n");
}

TEST_F(CredentialsEndToEnd, ExecPluginIsRerunOnceAfterA401) {
  auto runs = dir_ / "runs";
  auto client = client_for(stale_first_exec_config(runs, false));
  ASSERT_NE(client, nullptr);
  // All twelve requests fail with the stale token and retry; one re-run serves them all.
  for (const auto& r : list_many(*client, kDefaultPods, 12)) EXPECT_TRUE(r.ok()) << r.error().text();
  // One stale run plus one shared re-run make 2; a re-run for each request would give 13.
  EXPECT_EQ(count_lines(runs), 2);
}

TEST_F(CredentialsEndToEnd, ExecPluginThatKeepsAnsweringABadTokenIsRerunOnlyOnce) {
  auto runs = dir_ / "runs";
  auto client = client_for(stale_first_exec_config(runs, true));
  ASSERT_NE(client, nullptr);
  // As no good token ever comes, the second 401 has to reach the caller. Two runs show that the
  // retry happens once and does not loop.
  auto r = list(*client, kDefaultPods);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(is_unauthorized(r.error())) << r.error().text();
  EXPECT_EQ(count_lines(runs), 2);
}

TEST_F(CredentialsEndToEnd, ExecPluginFailureIsReportedWithoutItsOutput) {
  auto counter = dir_ / "exec-runs";
  auto config = exec_config(counter);
  for (auto& [name, user] : config.auth_infos) {
    if (user.exec) user.exec->env.push_back({"LUMAVANE_EXEC_PLUGIN_FAIL", "plugin-said-something-private", {}});
  }
  auto client = client_for(config);
  ASSERT_NE(client, nullptr);
  auto r = list(*client, kDefaultPods);
  ASSERT_FALSE(r.ok());
  // The exit code helps to find the cause, while the plugin's output may hold a credential and has
  // to stay out of the text.
  EXPECT_NE(r.error().text().find("failed with exit code 1"), std::string::npos) << r.error().text();
  EXPECT_EQ(r.error().text().find("plugin-said-something-private"), std::string::npos) << r.error().text();
}

}  // namespace
}  // namespace lumavane::kube
