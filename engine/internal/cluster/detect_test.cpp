// Detection of kubeconfig files outside the store and the import of what
// was found.

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "cluster/endpoint_rules.hpp"
#include "cluster/manager.hpp"
#include "cluster/probe.hpp"
#include "cluster/search_list.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "kube/kubeconfig/read.hpp"
#include "support/refusing_port.hpp"

namespace lumavane::cluster {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Ctx;
using testing::kubeconfig_text;

TEST(SearchList, HomeKubeFolderThenKubeconfigThenProfilesThenSystemFiles) {
  auto root = fs::path(::testing::TempDir()) / ("search_list_" + std::to_string(getpid()));
  fs::remove_all(root);
  testing::write_text(root / ".kube" / "config", "");
  testing::write_text(root / ".kube" / "extra.yaml", "");
  testing::write_text(root / ".kube" / ".hidden", "");
  fs::create_directories(root / ".kube" / "cache");
  SearchEnvironment env{root.string(), " /k/one : :/k/two::", "/win/me", "/all", "/pd", {"/etc/x.yaml"}};
  auto kube = (root / ".kube").string();
  EXPECT_EQ(system_search_list(env),
            (std::vector<std::string>{kube + "/config", kube + "/kubeconfig", kube + "/config", kube + "/extra.yaml",
                                      "/k/one", "/k/two", "/win/me/.kube/config", "/win/me/.kube/kubeconfig",
                                      "/all/kubernetes/admin.conf", "/pd/kubernetes/admin.conf", "/etc/x.yaml"}));
  EXPECT_EQ(system_search_list({}), std::vector<std::string>{});
  fs::remove_all(root);
}

TEST(CleanPath, ResolvesDotsAndSeparators) {
  EXPECT_EQ(clean_path("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(clean_path("/"), "/");
}

class DetectTest : public testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    for (const char* v : {"KUBECONFIG", "USERPROFILE", "ALLUSERSPROFILE", "PROGRAMDATA"}) {
      if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
      unsetenv(v);
    }
    auto m = NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  void TearDown() override {
    for (const char* v : {"KUBECONFIG", "USERPROFILE", "ALLUSERSPROFILE", "PROGRAMDATA"}) unsetenv(v);
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    TempHome::TearDown();
  }
  Manager& m() { return *manager_; }

  Result<ImportKubeconfigResult> import(std::vector<ImportDetectedContextItem> items) {
    Result<ImportKubeconfigResult> out = Error("not run");
    asio::co_spawn(
        io_, m().async_ImportDetectedContexts(CallContext::with_timeout(std::chrono::seconds(30)), {std::move(items)}),
        [&](std::exception_ptr e, Result<ImportKubeconfigResult> r) {
          if (e) std::rethrow_exception(e);
          out = std::move(r);
        });
    io_.restart();
    io_.run();
    return out;
  }
  std::vector<std::string> contexts() {
    std::vector<std::string> out;
    for (const auto& c : m().ListContexts().contexts) out.push_back(c.name);
    return out;
  }

  asio::io_context io_;
  std::unique_ptr<Manager> manager_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DetectTest, FindsEachFileOnceInSearchOrderAndNeverTheStore) {
  auto kube = home() / ".kube";
  testing::write_text(kube / "config", kubeconfig_text({{"home-ctx", "https://192.0.2.1:6443"}}));
  auto extra = home() / "extra" / "k.yaml";
  testing::write_text(extra, kubeconfig_text({{"b-extra", "https://192.0.2.2:6443"}, {"a-extra", ""}}));
  testing::write_text(home() / "extra" / "not-kube", "plain text");
  put_store_file("stored.kubeconfig", kubeconfig_text({{"stored", "HTTPS://192.0.2.2:6443/"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  auto kubeconfig_env = extra.string() + "::" + (home() / "extra" / ".." / "extra" / "k.yaml").string() + ":" +
                        (home() / "extra" / "not-kube").string() + ":" + (home() / "missing").string() + ":" +
                        (store() / "stored.kubeconfig").string();
  setenv("KUBECONFIG", kubeconfig_env.c_str(), 1);

  auto r = m().DetectSystemConfigs();
  EXPECT_EQ(r.discoveredFiles, (std::vector<std::string>{(kube / "config").string(), extra.string()}));
  ASSERT_EQ(r.contexts.size(), 3u);
  EXPECT_EQ(r.contexts[0].contextName, "a-extra");
  EXPECT_FALSE(r.contexts[0].isImported);  // no server: never marked
  EXPECT_EQ(r.contexts[1].contextName, "b-extra");
  EXPECT_TRUE(r.contexts[1].isImported);
  EXPECT_EQ(r.contexts[1].fileName, "k.yaml");
  EXPECT_EQ(r.contexts[1].filePath, extra.string());
  EXPECT_EQ(r.contexts[1].authType, "token");
  EXPECT_EQ(r.contexts[2].contextName, "home-ctx");
  EXPECT_FALSE(r.contexts[2].isImported);
}

TEST_F(DetectTest, SameNamedContextsOfTwoFilesImportUnderDistinctNames) {
  testing::write_text(home() / ".kube" / "config", kubeconfig_text({{"default", "https://192.0.2.1:6443", "c", "u"}}));
  auto k3s = home() / "all" / "kubernetes" / "admin.conf";
  testing::write_text(k3s, kubeconfig_text({{"default", "https://192.0.2.2:6443", "c", "u"}}));
  setenv("ALLUSERSPROFILE", (home() / "all").c_str(), 1);
  auto found = m().DetectSystemConfigs();
  ASSERT_EQ(found.contexts.size(), 2u);

  auto r = import({{"default", found.contexts[0].filePath, "", std::nullopt},
                   {"default", found.contexts[1].filePath, "", std::nullopt}});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->importedContexts, (std::vector<std::string>{"default", "default (admin)"}));
  EXPECT_EQ(contexts(), (std::vector<std::string>{"default", "default (admin)"}));
  auto list = m().ListContexts().contexts;
  EXPECT_EQ(list[1].cluster, "c-admin");
  EXPECT_EQ(list[1].user, "u-admin");
  EXPECT_EQ(list[1].server, "https://192.0.2.2:6443");
  // Nothing was current: the first import became it without a probe.
  EXPECT_EQ(r->activeContext, "default");
  EXPECT_EQ(r->totalContexts, 2);
  for (const auto& name : store_names()) EXPECT_TRUE(name.starts_with("default")) << name;
}

TEST_F(DetectTest, TheFilesCurrentContextBecomesCurrentOverTheFirstImported) {
  auto file = home() / "src.yaml";
  testing::write_text(file, kubeconfig_text({{"gone", "https://192.0.2.1:6443"},
                                             {"main", "https://192.0.2.2:6443"},
                                             {"other", "https://192.0.2.3:6443"}},
                                            "main"));
  // Nothing is current, so no probe decides: the file's own choice does.
  auto r = import({{"gone", file.string(), "", std::nullopt},
                   {"main", file.string(), "", std::nullopt},
                   {"other", file.string(), "", std::nullopt}});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->activeContext, "main");
  EXPECT_EQ(m().GetCurrentContext(), "main");

  // Without the file's current context among those imported, the first one stands.
  ASSERT_TRUE(m().ClearAllContexts().ok());
  r = import({{"other", file.string(), "", std::nullopt}, {"gone", file.string(), "", std::nullopt}});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->activeContext, "other");
}

TEST_F(DetectTest, OverrideServerAndInsecure) {
  auto file = home() / "src.yaml";
  testing::write_text(
      file,
      "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: https://127.0.0.1:1\n"
      "    certificate-authority: ca.pem\ncontexts:\n- name: x\n  context:\n    cluster: c\n    user: u\n"
      "users:\n- name: u\n  user:\n    client-certificate: cert.pem\n    client-key: key.pem\n");
  // Loopback addresses, so that the reachability probe is answered at once.
  auto r = import({{"x", file.string(), " 127.0.0.1 ", true}});
  ASSERT_TRUE(r.ok()) << r.error().text();
  auto written = kube::kubeconfig::load_file(r->savedPath);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->current_context, "x");
  EXPECT_EQ(written->clusters.at("c").server, "https://127.0.0.1:6443");
  EXPECT_TRUE(written->clusters.at("c").insecure_skip_tls_verify);
  EXPECT_EQ(written->clusters.at("c").certificate_authority, "");
  EXPECT_EQ(written->auth_infos.at("u").client_certificate, (home() / "cert.pem").string());

  // Without the first copy the second import does not clash with it.
  ASSERT_TRUE(m().ClearAllContexts().ok());
  auto kept = import({{"x", file.string(), "", false}});
  ASSERT_TRUE(kept.ok());
  written = kube::kubeconfig::load_file(kept->savedPath);
  EXPECT_EQ(written->clusters.at("c").server, "https://127.0.0.1:1");
  EXPECT_FALSE(written->clusters.at("c").insecure_skip_tls_verify);
  EXPECT_EQ(written->clusters.at("c").certificate_authority, (home() / "ca.pem").string());
}

// An import stores no server that an endpoint repair would refuse.
TEST_F(DetectTest, AnOverrideServerFollowsTheRepairsRule) {
  auto file = home() / "src.yaml";
  testing::write_text(file, kubeconfig_text({{"x", "https://127.0.0.1:1"}}));
  const struct {
    const char* typed;
    std::string stored;  // "" when refused
  } cases[] = {
      {"127.0.0.1", "https://127.0.0.1:6443"},
      {"http://127.0.0.1:8080/base", "http://127.0.0.1:8080/base"},
      {"https://user:secret@h.example", ""},
      {"https://h.example/?x=1", ""},
      {"bad host name", ""},
      {"ftp://h.example", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(m().ClearAllContexts().ok());
    auto r = import({{"x", file.string(), c.typed, false}});
    auto repaired = server_url_to_store(c.typed);
    if (c.stored.empty()) {
      ASSERT_FALSE(r.ok()) << c.typed;
      EXPECT_EQ(r.error().text(),
                "failed to import any of the selected contexts: new server URL must be an absolute http:// or "
                "https:// URL with a host, such as https://192.0.2.7:6443")
          << c.typed;
      EXPECT_FALSE(repaired.ok()) << c.typed;
      EXPECT_TRUE(store_names().empty()) << c.typed;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.typed << ": " << r.error().text();
    auto written = kube::kubeconfig::load_file(r->savedPath);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->clusters.at("x-cluster").server, c.stored) << c.typed;
    EXPECT_TRUE(server_url_to_store(c.stored).ok()) << c.stored;
  }
}

TEST_F(DetectTest, ImportingAgainReplacesTheEarlierCopy) {
  auto file = home() / "src.yaml";
  testing::write_text(file, kubeconfig_text({{"x", "https://192.0.2.1:6443"}}));
  put_store_file("multi.kubeconfig",
                 kubeconfig_text({{"x", "https://192.0.2.1:6443"}, {"y", "https://192.0.2.1:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(import({{"x", file.string(), "", std::nullopt}}).ok());
  auto first = store_names();
  ASSERT_EQ(first.size(), 2u);
  auto multi = kube::kubeconfig::load_file((store() / "multi.kubeconfig").string());
  EXPECT_EQ(multi->contexts.size(), 1u);
  EXPECT_TRUE(multi->contexts.contains("y"));

  ASSERT_TRUE(import({{"x", file.string(), "", std::nullopt}}).ok());
  auto second = store_names();
  EXPECT_EQ(second.size(), 2u);
  EXPECT_NE(first, second);
  EXPECT_EQ(contexts(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(DetectTest, AnUnreachableFirstImportLeavesTheCurrentContext) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"current", "https://192.0.2.1:6443"}}, "current"));
  ASSERT_TRUE(m().ReloadConfig().ok());
  // A port nothing listens on.
  test_cluster::RefusingPort refusing;
  auto closed_port = refusing.port();
  auto file = home() / "src.yaml";
  testing::write_text(file, kubeconfig_text({{"down", "https://127.0.0.1:" + std::to_string(closed_port)}}));
  auto r = import({{"down", file.string(), "", std::nullopt}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->activeContext, "current");
  EXPECT_EQ(m().GetCurrentContext(), "current");

  // A listening server is taken.
  asio::ip::tcp::acceptor listening(io_, {asio::ip::make_address("127.0.0.1"), 0});
  testing::write_text(
      file, kubeconfig_text({{"up", "https://127.0.0.1:" + std::to_string(listening.local_endpoint().port())}}));
  r = import({{"up", file.string(), "", std::nullopt}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->activeContext, "up");
  EXPECT_EQ(m().GetCurrentContext(), "up");
}

TEST_F(DetectTest, ImportErrors) {
  auto none = import({});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "no contexts specified for import");
  auto bad = import({{"x", (home() / "missing").string(), "", std::nullopt},
                     {" ", (home() / "missing").string(), "", std::nullopt},
                     {"x", " ", "", std::nullopt}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "failed to import any of the selected contexts");
}

TEST(ProbeEndpoint, FailsFastOnWhatIsNoServer) {
  asio::io_context io;
  std::vector<bool> results;
  for (std::string server : {"::not a url", "https://[::1"}) {
    asio::co_spawn(io, async_probeEndpoint(server, 200ms), [&](std::exception_ptr e, bool ok) {
      if (e) std::rethrow_exception(e);
      results.push_back(ok);
    });
  }
  io.run();
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace lumavane::cluster
