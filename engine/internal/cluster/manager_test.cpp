// Loading the store, the current context and the per-context clients.

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "cluster/manager.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "json/write.hpp"

namespace lumavane::cluster {
namespace {

using testing::Ctx;
using testing::kubeconfig_text;

class ManagerTest : public testing::TempHome {
 protected:
  std::unique_ptr<Manager> make(const std::string& config_path = {}) {
    auto m = NewManager(config_path, io_.get_executor());
    EXPECT_TRUE(m.ok());
    return std::move(*m);
  }
  static std::vector<std::string> names(const ListContextsResult& r) {
    std::vector<std::string> out;
    for (const auto& c : r.contexts) out.push_back(c.name);
    return out;
  }
  boost::asio::io_context io_;
};

TEST_F(ManagerTest, EmptyStoreHasNoContextsAndNoCurrentContext) {
  auto m = make();
  auto list = m->ListContexts();
  EXPECT_TRUE(list.contexts.empty());
  EXPECT_EQ(list.currentContext, "");
  EXPECT_EQ(m->GetCurrentContext(), "");
  EXPECT_EQ(json::write(json::to_value(list)), R"({"currentContext":"","contexts":null,"configPath":""})");
  EXPECT_TRUE(std::filesystem::is_directory(store()));
  EXPECT_EQ(std::filesystem::status(store()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(ManagerTest, HiddenFilesFoldersAndNonKubeconfigsAreIgnored) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}, "a"));
  put_store_file(".hidden", kubeconfig_text({{"hidden", "https://192.0.2.2:6443"}}));
  put_store_file("sub/b.kubeconfig", kubeconfig_text({{"b", "https://192.0.2.3:6443"}}));
  put_store_file("notes.txt", "just: [some, text");
  std::filesystem::create_symlink(store() / "gone", store() / "dangling");
  auto m = make();
  EXPECT_EQ(names(m->ListContexts()), std::vector<std::string>{"a"});
  EXPECT_EQ(m->GetCurrentContext(), "a");
}

TEST_F(ManagerTest, ListsSummariesSortedByName) {
  put_store_file("x.kubeconfig", kubeconfig_text({{"zeta", "https://192.0.2.1:6443", "", "", "apps"},
                                                  {"alpha", "https://192.0.2.2:6443"}},
                                                 "zeta"));
  auto m = make();
  auto list = m->ListContexts();
  ASSERT_EQ(names(list), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(list.currentContext, "zeta");
  EXPECT_FALSE(list.contexts[0].isCurrent);
  EXPECT_EQ(list.contexts[0].ns, "default");
  EXPECT_EQ(list.contexts[0].server, "https://192.0.2.2:6443");
  EXPECT_EQ(list.contexts[0].authType, "token");
  EXPECT_TRUE(list.contexts[1].isCurrent);
  EXPECT_EQ(list.contexts[1].ns, "apps");
  EXPECT_EQ(m->GetContextNamespace("zeta"), "apps");
  EXPECT_EQ(m->GetContextNamespace(""), "apps");
  EXPECT_EQ(m->GetContextNamespace("alpha"), "default");
  EXPECT_EQ(m->GetContextNamespace("nope"), "default");
}

// kubectl reads files, not the merge: each context names the file whose entry is in force.
TEST_F(ManagerTest, EachContextNamesTheFileItIsReadFrom) {
  put_store_file("a.kubeconfig",
                 kubeconfig_text({{"shared", "https://192.0.2.1:6443"}, {"own", "https://192.0.2.2:6443"}}));
  put_store_file("b.kubeconfig",
                 kubeconfig_text({{"shared", "https://192.0.2.1:6443"}, {"late", "https://192.0.2.3:6443"}}));
  auto m = make();
  auto list = m->ListContexts();
  ASSERT_EQ(names(list), (std::vector<std::string>{"late", "own", "shared"}));
  EXPECT_EQ(list.contexts[0].configPath, (store() / "b.kubeconfig").string());
  EXPECT_EQ(list.contexts[1].configPath, (store() / "a.kubeconfig").string());
  EXPECT_EQ(list.contexts[2].configPath, (store() / "b.kubeconfig").string());
  EXPECT_EQ(list.configPath, "");
  auto switched = m->SwitchContext("own");
  ASSERT_TRUE(switched.ok());
  EXPECT_EQ(switched->context.configPath, (store() / "a.kubeconfig").string());

  auto file = home() / "own.yaml";
  testing::write_text(file, kubeconfig_text({{"solo", "https://192.0.2.9:6443"}}, "solo"));
  auto single = make(file.string());
  ASSERT_EQ(single->ListContexts().contexts.size(), 1u);
  EXPECT_EQ(single->ListContexts().contexts[0].configPath, file.string());
}

TEST_F(ManagerTest, SwitchIsExactAndInMemoryOnly) {
  put_store_file("x.kubeconfig",
                 kubeconfig_text({{"dev", "https://192.0.2.1:6443"}, {"prod", "https://192.0.2.2:6443"}}, "dev"));
  auto before = testing::read_text(store() / "x.kubeconfig");
  auto m = make();
  auto wrong_case = m->SwitchContext("PROD");
  ASSERT_FALSE(wrong_case.ok());
  EXPECT_EQ(wrong_case.error().text(), "context 'PROD' does not exist in kubeconfig");

  auto switched = m->SwitchContext("prod");
  ASSERT_TRUE(switched.ok());
  EXPECT_EQ(switched->activeContext, "prod");
  EXPECT_EQ(switched->status, "ready");
  EXPECT_TRUE(switched->context.isCurrent);
  EXPECT_EQ(switched->context.server, "https://192.0.2.2:6443");
  EXPECT_EQ(m->GetCurrentContext(), "prod");
  EXPECT_EQ(testing::read_text(store() / "x.kubeconfig"), before);

  // The switch survives a reload that still has the context, whatever the files name.
  ASSERT_TRUE(m->ReloadConfig().ok());
  EXPECT_EQ(m->GetCurrentContext(), "prod");

  // Gone after a reload: the files' current context takes over.
  put_store_file("x.kubeconfig", kubeconfig_text({{"dev", "https://192.0.2.1:6443"}}, "dev"));
  ASSERT_TRUE(m->ReloadConfig().ok());
  EXPECT_EQ(m->GetCurrentContext(), "dev");

  std::filesystem::remove(store() / "x.kubeconfig");
  ASSERT_TRUE(m->ReloadConfig().ok());
  EXPECT_EQ(m->GetCurrentContext(), "");
}

TEST_F(ManagerTest, SingleFileModeReadsOnlyThatFile) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"stored", "https://192.0.2.1:6443"}}));
  auto file = home() / "own.yaml";
  testing::write_text(file, kubeconfig_text({{"own", "https://192.0.2.9:6443"}}, "own"));
  auto m = make(file.string());
  EXPECT_EQ(names(m->ListContexts()), std::vector<std::string>{"own"});
  EXPECT_EQ(m->ListContexts().configPath, file.string());
  EXPECT_EQ(m->GetConfigPath(), file.string());

  auto missing = make((home() / "missing.yaml").string());
  EXPECT_TRUE(missing->ListContexts().contexts.empty());
  EXPECT_EQ(missing->GetCurrentContext(), "");
}

TEST_F(ManagerTest, ClientsAreBuiltOnceAndDroppedByAReload) {
  put_store_file("a.kubeconfig",
                 kubeconfig_text({{"a", "https://192.0.2.1:6443"}, {"b", "https://192.0.2.2:6443"}}, "a"));
  auto m = make();
  auto first = m->GetClientForContext("a");
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(first->config.host, "192.0.2.1");
  EXPECT_EQ(first->config.request_timeout, std::chrono::milliseconds(10000));
  EXPECT_EQ(first->config.qps, 50);
  EXPECT_EQ(first->config.burst, 100);
  // The empty name is the current context, cached under its own name.
  auto current = m->GetClientForContext("");
  ASSERT_TRUE(current.ok());
  EXPECT_EQ(current->client, first->client);

  auto stream = m->GetStreamClientForContext("a");
  ASSERT_TRUE(stream.ok());
  EXPECT_NE(*stream, first->client);
  EXPECT_FALSE((*stream)->transport().config().request_timeout.has_value());
  EXPECT_EQ(*m->GetStreamClientForContext(""), *stream);

  ASSERT_TRUE(m->ReloadConfig().ok());
  auto rebuilt = m->GetClientForContext("a");
  ASSERT_TRUE(rebuilt.ok());
  EXPECT_NE(rebuilt->client, first->client);
}

TEST_F(ManagerTest, AClientBuildWaitingOnItsFilesHoldsUpNoOtherContext) {
  // Reading the certificate authority of "slow" waits until this test
  // writes it: its build is stuck exactly as long as the test wants.
  const auto fifo = home() / "slow-ca.pem";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put_store_file("a.kubeconfig",
                 "apiVersion: v1\nkind: Config\nclusters:\n"
                 "- name: slow\n  cluster:\n    server: https://192.0.2.1:6443\n    certificate-authority: " +
                     fifo.string() +
                     "\n- name: fast\n  cluster:\n    server: https://192.0.2.2:6443\n"
                     "contexts:\n- name: slow\n  context: {cluster: slow}\n- name: fast\n  context: {cluster: fast}\n"
                     "current-context: fast\n");
  auto m = make();
  auto slow = std::async(std::launch::async, [&] { return m->GetClientForContext("slow"); });
  // Opening for writing returns once the build opened the file to read it.
  std::ofstream writer(fifo);
  ASSERT_TRUE(writer.is_open());

  auto others = std::async(std::launch::async, [&] {
    auto fast = m->GetClientForContext("fast");
    return fast.ok() && m->ListContexts().contexts.size() == 2 && m->GetStreamClientForContext("fast").ok();
  });
  const bool answered = others.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Either way, let the stuck build go on so that the threads end.
  writer << "not a certificate";
  writer.close();
  EXPECT_TRUE(answered) << "another context waited for the stuck build";
  EXPECT_TRUE(others.get());
  // What the build read at last was no certificate.
  auto built = slow.get();
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().text().find("certificate"), std::string::npos) << built.error().text();
}

TEST_F(ManagerTest, ClientErrorsNameTheContextAndAreNotCached) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", ""}}, "a"));
  auto m = make();
  auto missing = m->GetClientForContext("nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text().starts_with("failed to build rest config for context 'nope': "))
      << missing.error().text();
  auto no_server = m->GetClientForContext("a");
  ASSERT_FALSE(no_server.ok());
  EXPECT_TRUE(no_server.error().text().starts_with("failed to build rest config for context 'a': "));

  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}, "a"));
  ASSERT_TRUE(m->ReloadConfig().ok());
  EXPECT_TRUE(m->GetClientForContext("a").ok());
}

TEST_F(ManagerTest, AClientForAMissingExecPluginIsBuilt) {
  put_store_file("a.kubeconfig",
                 "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: https://192.0.2.1:6443\n"
                 "users:\n- name: u\n  user:\n    exec:\n      apiVersion: client.authentication.k8s.io/v1\n"
                 "      command: no-such-plugin-anywhere\n      interactiveMode: Never\n"
                 "contexts:\n- name: a\n  context:\n    cluster: c\n    user: u\ncurrent-context: a\n");
  auto m = make();
  EXPECT_TRUE(m->GetClientForContext("a").ok());
  EXPECT_EQ(m->ListContexts().contexts.at(0).authType, "exec");
  ASSERT_TRUE(m->GetAuthInfoForContext("a").has_value());
  EXPECT_EQ(m->GetAuthInfoForContext("a")->exec->command, "no-such-plugin-anywhere");
  EXPECT_FALSE(m->GetAuthInfoForContext("").has_value());
}

}  // namespace
}  // namespace lumavane::cluster
