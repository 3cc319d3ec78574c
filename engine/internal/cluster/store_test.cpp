// Writers of the store: imports, removal, clearing and endpoint repair.

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "cluster/manager.hpp"
#include "cluster/merge.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {
namespace {

namespace fs = std::filesystem;
using testing::Ctx;
using testing::kubeconfig_text;

// Gives each test its own manager, built with an empty path argument over the fixture's home.
// Imports show up in the manager at once, whereas tests that place files with put_store_file call
// ReloadConfig before they ask for the contexts in them.
class StoreTest : public testing::TempHome {
 protected:
  // The base fixture is set up before the manager is built. A failed ASSERT here makes GoogleTest
  // skip the test body, so m() is not reached with a null manager_.
  void SetUp() override {
    TempHome::SetUp();
    auto m = NewManager("", io_.get_executor());
    ASSERT_TRUE(m.ok());
    manager_ = std::move(*m);
  }
  Manager& m() { return *manager_; }

  // Keeps the order ListContexts returns, so comparisons with this list check the order as well as
  // the names.
  std::vector<std::string> contexts() {
    std::vector<std::string> out;
    for (const auto& c : m().ListContexts().contexts) out.push_back(c.name);
    return out;
  }
  // Reads the file from disk without asking the manager, so a test sees what was really written
  // and not what is held in memory. After a failed load it returns an empty Config, on which a
  // later at() throws.
  kube::kubeconfig::Config store_file(const std::string& name) {
    auto c = kube::kubeconfig::load_file((store() / name).string());
    EXPECT_TRUE(c.ok()) << name;
    return c.ok() ? *c : kube::kubeconfig::Config{};
  }
  // Uses EXPECT because ASSERT macros only work in functions returning void. After a failure the
  // caller goes on with an empty result, and its own checks then fail too.
  ImportKubeconfigResult import_raw(const std::string& text, const std::string& name = {}) {
    ImportKubeconfigParams p;
    p.rawYaml = text;
    p.name = name;
    auto r = m().ImportKubeconfig(p);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() ? *r : ImportKubeconfigResult{};
  }
  std::string import_error(const ImportKubeconfigParams& p) {
    auto r = m().ImportKubeconfig(p);
    EXPECT_FALSE(r.ok());
    return r.ok() ? "" : r.error().text();
  }

  // Declared before manager_ so that it is destroyed after it: the manager is built on this
  // context's executor. No test here runs the context, so the calls made have to finish without
  // it.
  boost::asio::io_context io_;
  std::unique_ptr<Manager> manager_;
};

// The file's current context wins although it is listed second. The given name becomes the start
// of the file name, with its space turned into an underscore: "my team" gives "my_team_".
TEST_F(StoreTest, SingleImportWritesOneFileAndSwitchesToItsCurrentContext) {
  auto r = import_raw(kubeconfig_text({{"one", "https://192.0.2.1:6443"}, {"two", "https://192.0.2.2:6443"}}, "two"),
                      "my team");
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.importedContexts, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.activeContext, "two");
  EXPECT_EQ(r.totalContexts, 2);
  EXPECT_EQ(m().GetCurrentContext(), "two");
  ASSERT_EQ(store_names().size(), 1u);
  EXPECT_TRUE(store_names()[0].starts_with("my_team_")) << store_names()[0];
  EXPECT_TRUE(store_names()[0].ends_with(".kubeconfig"));
  EXPECT_EQ(r.savedPath, (store() / store_names()[0]).string());
  // The mask keeps all nine permission bits, so an extra group or other bit fails the check just
  // as a missing owner bit does.
  EXPECT_EQ(fs::status(r.savedPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// activeContext repeats what the imported file says, even when no such context exists, so it
// cannot be taken as the manager's current context. Here the two differ: "ghost" in the result,
// "first" in the manager.
TEST_F(StoreTest, ACurrentContextNamingNoContextIsReportedAndChangesNothing) {
  import_raw(kubeconfig_text({{"first", "https://192.0.2.1:6443"}}, "first"));
  auto r = import_raw(kubeconfig_text({{"other", "https://192.0.2.2:6443"}}, "ghost"));
  EXPECT_EQ(r.activeContext, "ghost");
  EXPECT_EQ(m().GetCurrentContext(), "first");
}

// Both files call their context "admin" but point at different servers, so neither can stand for
// the other. The one from aaa.kubeconfig keeps the plain name and the imported one gets the tag of
// its saved path. importedContexts lists names as the file has them, while activeContext holds the
// merged name.
TEST_F(StoreTest, AClashingImportSwitchesToTheMergedNameOfTheImportedContext) {
  put_store_file("aaa.kubeconfig", kubeconfig_text({{"admin", "https://192.0.2.1:6443"}}, "admin"));
  ASSERT_TRUE(m().ReloadConfig().ok());
  auto r = import_raw(kubeconfig_text({{"admin", "https://192.0.2.2:6443"}}, "admin"), "prod");
  const std::string tagged = "admin (" + merge_tag(r.savedPath) + ")";
  ASSERT_EQ(contexts(), (std::vector<std::string>{"admin", tagged}));
  EXPECT_EQ(r.importedContexts, std::vector<std::string>{"admin"});
  EXPECT_EQ(r.activeContext, contexts()[1]);
  EXPECT_EQ(m().GetCurrentContext(), contexts()[1]);
  // The name alone could still lead to the wrong entry, so the server is what proves that the
  // tagged context is the imported one.
  auto active = m().SwitchContext(m().GetCurrentContext());
  ASSERT_TRUE(active.ok());
  EXPECT_EQ(active->context.server, "https://192.0.2.2:6443");
}

// Blank text counts as no input at all, text that is not YAML fails as a format error, and YAML
// without contexts has a message of its own. A failed import must not leave a file behind, which
// the last check covers for all of these cases together.
TEST_F(StoreTest, SingleImportErrors) {
  ImportKubeconfigParams blank;
  blank.rawYaml = "  ";
  EXPECT_EQ(import_error(blank), "either rawYaml, filePath, or files array must be provided");

  ImportKubeconfigParams bad;
  bad.rawYaml = "clusters: [unclosed";
  EXPECT_TRUE(import_error(bad).starts_with("invalid kubeconfig YAML format: "));

  ImportKubeconfigParams empty;
  empty.rawYaml = "apiVersion: v1\nkind: Config\n";
  EXPECT_EQ(import_error(empty), "kubeconfig contains no valid contexts");

  ImportKubeconfigParams missing;
  missing.filePath = (home() / "nope.yaml").string();
  EXPECT_TRUE(import_error(missing).starts_with("failed to read kubeconfig file '" + missing.filePath + "': "));

  // A folder without kubeconfig files ends as a file that cannot be read.
  fs::create_directories(home() / "empty-folder");
  ImportKubeconfigParams folder;
  folder.filePath = (home() / "empty-folder").string();
  EXPECT_TRUE(import_error(folder).starts_with("failed to read kubeconfig file '" + folder.filePath + "': "))
      << import_error(folder);

  ImportKubeconfigParams none;
  // Items without a name are labelled by their path, or by their zero-based position when they
  // have no path either. The second item is therefore "item 1" in the message.
  none.files = {{"", (home() / "nope").string(), ""}, {"not: [yaml", "", ""}};
  const auto message = import_error(none);
  EXPECT_TRUE(
      message.starts_with("no valid kubeconfig files found among provided items: " + (home() / "nope").string() + ": "))
      << message;
  EXPECT_NE(message.find("; item 1: "), std::string::npos) << message;
  EXPECT_TRUE(store_names().empty());
}

// Both imports ask for the same name, so only a different file name keeps the second from
// replacing the first. The checks also hold if the clock ticks over between the two calls.
TEST_F(StoreTest, TwoImportsInOneSecondKeepBothFiles) {
  auto a = import_raw(kubeconfig_text({{"a", "https://192.0.2.1:6443"}}), "same");
  auto b = import_raw(kubeconfig_text({{"b", "https://192.0.2.2:6443"}}), "same");
  EXPECT_NE(a.savedPath, b.savedPath);
  EXPECT_EQ(contexts(), (std::vector<std::string>{"a", "b"}));
}

// The files are written b first but numbered by name, so a.conf gets 0 and b.yaml gets 1, with the
// dot of each name turned into an underscore. README is passed over because it is no kubeconfig,
// and .hidden although its content is a good one.
TEST_F(StoreTest, FolderImportWritesOneFilePerKubeconfigWithIndexedNames) {
  auto folder = home() / "configs";
  testing::write_text(folder / "b.yaml", kubeconfig_text({{"bee", "https://192.0.2.2:6443"}}));
  testing::write_text(folder / "a.conf", kubeconfig_text({{"ay", "https://192.0.2.1:6443"}}));
  testing::write_text(folder / "README", "nothing to see");
  testing::write_text(folder / ".hidden", kubeconfig_text({{"hidden", "https://192.0.2.3:6443"}}));
  ImportKubeconfigParams p;
  p.filePath = folder.string();
  auto r = m().ImportKubeconfig(p);
  ASSERT_TRUE(r.ok()) << r.error().text();
  auto names = store_names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("a_conf_") && names[0].ends_with("_0.kubeconfig")) << names[0];
  EXPECT_TRUE(names[1].starts_with("b_yaml_") && names[1].ends_with("_1.kubeconfig")) << names[1];
  EXPECT_EQ(r->importedContexts, (std::vector<std::string>{"ay", "bee"}));
  // With several files the result mixes both ends: the active context is the first file's, while
  // savedPath is the last file written.
  EXPECT_EQ(r->activeContext, "ay");
  EXPECT_EQ(r->savedPath, (store() / names[1]).string());
  EXPECT_EQ(r->totalContexts, 2);
}

// The number in the file name is the item's position in the request, not a count of successes: the
// good item is second, so its file ends in _1 although no _0 exists. One bad item does not fail
// the batch but is listed in failedItems under its name.
TEST_F(StoreTest, BatchSkipsBadItemsAndKeepsTheIndexOfTheGoodOnes) {
  ImportKubeconfigParams p;
  p.files = {{"", (home() / "unreadable").string(), "first"},
             {kubeconfig_text({{"good", "https://192.0.2.1:6443"}}, "good"), "", "second"}};
  auto r = m().ImportKubeconfig(p);
  ASSERT_TRUE(r.ok()) << r.error().text();
  ASSERT_EQ(store_names().size(), 1u);
  EXPECT_TRUE(store_names()[0].starts_with("second_") && store_names()[0].ends_with("_1.kubeconfig"));
  EXPECT_EQ(r->activeContext, "good");
  ASSERT_EQ(r->failedItems.size(), 1u);
  EXPECT_EQ(r->failedItems[0].item, "first");
  EXPECT_NE(r->failedItems[0].error.find("unreadable"), std::string::npos) << r->failedItems[0].error;
}

// Reasons are joined with "; " in the order of the items. Checking only the start and the end
// leaves out the YAML parser's own wording for the first item, which may vary.
TEST_F(StoreTest, BatchWithoutAGoodItemFailsNamingEachItemAndItsReason) {
  ImportKubeconfigParams p;
  p.files = {{"not: [a kubeconfig", "", "broken"},
             {"apiVersion: v1\nkind: Config\nclusters: []\ncontexts: []\n", "", "empty"},
             {"", "", ""}};
  auto message = import_error(p);
  EXPECT_TRUE(message.starts_with("no valid kubeconfig files found among provided items: broken: ")) << message;
  EXPECT_TRUE(
      message.ends_with("; empty: kubeconfig contains no valid contexts; item 2: "
                        "the item holds neither text nor a file path"))
      << message;
  EXPECT_TRUE(store_names().empty());
}

// The copy lives in the store directory, where relative paths would point at other files, so they
// are resolved against the folder of the imported file. "../token" from src becomes the token file
// in the home directory, and "./certs/client.key" loses its dot. Only ca.pem exists, so a path is
// rewritten whether or not its target is there.
TEST_F(StoreTest, RelativePathsOfAnImportedFileBecomeAbsolute) {
  auto dir = home() / "src";
  testing::write_text(dir / "certs" / "ca.pem", "ca");
  testing::write_text(
      dir / "kubeconfig",
      "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: https://192.0.2.1:6443\n"
      "    certificate-authority: certs/ca.pem\nusers:\n- name: u\n  user:\n"
      "    client-certificate: certs/client.pem\n    client-key: ./certs/client.key\n"
      "    tokenFile: ../token\n- name: e\n  user:\n    exec:\n      command: bin/plugin\n"
      "      apiVersion: client.authentication.k8s.io/v1beta1\n- name: p\n  user:\n    exec:\n"
      "      command: plugin-on-path\n      apiVersion: client.authentication.k8s.io/v1beta1\n"
      "contexts:\n- name: a\n  context:\n    cluster: c\n    user: u\n"
      "- name: b\n  context:\n    cluster: c\n    user: e\n- name: d\n  context:\n    cluster: c\n"
      "    user: p\ncurrent-context: a\n");
  ImportKubeconfigParams p;
  p.filePath = (dir / "kubeconfig").string();
  ASSERT_TRUE(m().ImportKubeconfig(p).ok());
  auto written = store_file(store_names().at(0));
  EXPECT_EQ(written.clusters.at("c").certificate_authority, (dir / "certs" / "ca.pem").string());
  EXPECT_EQ(written.auth_infos.at("u").client_certificate, (dir / "certs" / "client.pem").string());
  EXPECT_EQ(written.auth_infos.at("u").client_key, (dir / "certs" / "client.key").string());
  EXPECT_EQ(written.auth_infos.at("u").token_file, (home() / "token").string());
  EXPECT_EQ(written.auth_infos.at("e").exec->command, (dir / "bin" / "plugin").string());
  // A command without a slash is looked up on PATH, so making it absolute would break it.
  // "bin/plugin" has a slash and is resolved like the other paths.
  EXPECT_EQ(written.auth_infos.at("p").exec->command, "plugin-on-path");
}

// All threads ask for the same file name, so choosing a free name and writing the file must happen
// as one step, or two imports would pick the same path. The context names and servers all differ,
// so a missing context can only mean a lost import, not a merge.
TEST_F(StoreTest, ConcurrentImportsLoseNothing) {
  constexpr int n = 16;
  std::vector<std::thread> threads;
  std::vector<char> ok(n);  // not vector<bool>: its bits share words across threads
  for (int i = 0; i < n; ++i) {
    // The index is captured by value because the loop changes it while threads run. The other
    // captures are references, which stay valid because every thread is joined before the test
    // ends.
    threads.emplace_back([&, i] {
      ImportKubeconfigParams p;
      p.rawYaml = kubeconfig_text({{"ctx-" + std::to_string(i), "https://192.0.2." + std::to_string(i + 1) + ":6443"}});
      p.name = "same";
      ok[i] = static_cast<char>(m().ImportKubeconfig(p).ok());
    });
  }
  // The results are read only after every join, which orders each thread's write before the read.
  for (auto& t : threads) t.join();
  for (int i = 0; i < n; ++i) EXPECT_TRUE(ok[i]) << i;
  EXPECT_EQ(store_names().size(), static_cast<std::size_t>(n));
  EXPECT_EQ(contexts().size(), static_cast<std::size_t>(n));
}

TEST_F(StoreTest, DeletingARenamedContextRemovesOnlyThatEntry) {
  put_store_file("aaa.kubeconfig", kubeconfig_text({{"admin", "https://192.0.2.1:6443"}}, "admin"));
  put_store_file("prod_1_0.kubeconfig",
                 kubeconfig_text({{"admin", "https://192.0.2.2:6443"}, {"other", "https://192.0.2.2:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_EQ(contexts(), (std::vector<std::string>{"admin", "admin (prod)", "other"}));
  ASSERT_TRUE(m().DeleteContext("admin (prod)").ok());
  EXPECT_EQ(contexts(), (std::vector<std::string>{"admin", "other"}));
  EXPECT_TRUE(store_file("aaa.kubeconfig").contexts.contains("admin"));
  EXPECT_FALSE(store_file("prod_1_0.kubeconfig").contexts.contains("admin"));
  // The removed context's entries stay beside the remaining ones.
  EXPECT_TRUE(store_file("prod_1_0.kubeconfig").clusters.contains("admin-cluster"));
}

// Spaces around the name are trimmed before matching. Because "prod" then matches exactly, the
// looser match that ignores case is not used and PROD survives.
TEST_F(StoreTest, DeletingAnExactNameLeavesContextsThatDifferOnlyInCase) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"prod", "https://192.0.2.1:6443"}}));
  put_store_file("b.kubeconfig", kubeconfig_text({{"PROD", "https://192.0.2.2:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(m().DeleteContext(" prod ").ok());
  EXPECT_EQ(contexts(), std::vector<std::string>{"PROD"});
  // The only file's only context: the file goes.
  EXPECT_EQ(store_names(), std::vector<std::string>{"b.kubeconfig"});
}

// No context is spelled "PROD", so the match ignores case and hits both "prod" and "Prod". The
// first file stays because it still holds "keep", while the second loses its only context and is
// removed.
TEST_F(StoreTest, DeletingWithoutAnExactNameMatchesIgnoringCaseInEveryFile) {
  put_store_file("a.kubeconfig",
                 kubeconfig_text({{"prod", "https://192.0.2.1:6443"}, {"keep", "https://192.0.2.1:6443"}}));
  put_store_file("b.kubeconfig", kubeconfig_text({{"Prod", "https://192.0.2.1:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(m().DeleteContext("PROD").ok());
  EXPECT_EQ(contexts(), std::vector<std::string>{"keep"});
  EXPECT_EQ(store_names(), std::vector<std::string>{"a.kubeconfig"});
}

TEST_F(StoreTest, DeletingAShadowedNameRemovesEveryCopyThatMadeIt) {
  // Same server: one merged context made of two file entries.
  put_store_file("a.kubeconfig", kubeconfig_text({{"dup", "https://192.0.2.1:6443"}}));
  // The trailing slash does not make it another server, so the two entries merge without a tag.
  // Deleting only one of them would let the other bring "dup" back.
  put_store_file("b.kubeconfig", kubeconfig_text({{"dup", "https://192.0.2.1:6443/"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(m().DeleteContext("dup").ok());
  EXPECT_TRUE(contexts().empty());
  EXPECT_TRUE(store_names().empty());
}

// The message quotes the trimmed name, and an empty name gets the same answer as an unknown one.
TEST_F(StoreTest, DeletingAnUnknownContextFails) {
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://192.0.2.1:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  auto missing = m().DeleteContext("  ghost ");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "context 'ghost' not found");
  auto empty = m().DeleteContext("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text(), "context '' not found");
}

// A leftover has a leading dot and ".tmp-" followed by six characters. The names that stay each
// miss one part: ".notes" has no marker, "b.tmp-Ab12Cd" no leading dot, and ".short.tmp-Ab1" only
// three characters at the end.
TEST_F(StoreTest, ALoadRemovesLeftoversOfInterruptedWritesAndNothingElse) {
  import_raw(kubeconfig_text({{"a", "https://192.0.2.1:6443"}}, "a"));
  // A killed write leaves its file just written and unlocked.
  for (const char* name : {".a.kubeconfig.tmp-Ab12Cd", ".x.tmp-zzzzzz", ".notes", "b.tmp-Ab12Cd", ".short.tmp-Ab1"}) {
    put_store_file(name, "");
  }
  // A write in progress holds its file locked.
  put_store_file(".busy.kubeconfig.tmp-Ef34Gh", "");
  const int busy = ::open((store() / ".busy.kubeconfig.tmp-Ef34Gh").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  // An flock lock belongs to the open file description, so another open of the same file meets it
  // even within this process. That lets the test stand in for a second writer.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  ASSERT_TRUE(m().ReloadConfig().ok());
  ::close(busy);
  auto names = store_names();
  // The imported file's full name is not known in advance, so it is taken out by its prefix. The
  // count of 1 also proves that the cleanup spared it.
  ASSERT_EQ(std::erase_if(names, [](const std::string& n) { return n.starts_with("a_"); }), 1u);
  EXPECT_EQ(names,
            (std::vector<std::string>{".busy.kubeconfig.tmp-Ef34Gh", ".notes", ".short.tmp-Ab1", "b.tmp-Ab12Cd"}));
  EXPECT_EQ(contexts(), std::vector<std::string>{"a"});
  // Once let go of, it is a leftover too.
  ASSERT_TRUE(m().ReloadConfig().ok());
  // Closing the descriptor released the lock, so the second reload may remove the file.
  names = store_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), ".busy.kubeconfig.tmp-Ef34Gh"), 0);
}

// Dot files are removed along with the imported one, but a subdirectory stays.
TEST_F(StoreTest, ClearingRemovesEveryFileAndEmptiesTheConfiguration) {
  import_raw(kubeconfig_text({{"a", "https://192.0.2.1:6443"}}, "a"));
  put_store_file(".left-over", "x");
  fs::create_directories(store() / "keep-dir");
  // Obtains a client before clearing, so that the last check would catch one that outlives its
  // context.
  ASSERT_TRUE(m().GetClientForContext("a").ok());
  ASSERT_TRUE(m().ClearAllContexts().ok());
  EXPECT_EQ(store_names(), std::vector<std::string>{"keep-dir"});
  EXPECT_TRUE(contexts().empty());
  EXPECT_EQ(m().GetCurrentContext(), "");
  EXPECT_FALSE(m().GetClientForContext("a").ok());
}

// Both alpha and the URL are given with spaces around them, which are trimmed. Turning
// verification off also empties both certificate authority fields, since client-go refuses a
// cluster that has a certificate authority together with the insecure flag.
TEST_F(StoreTest, UpdatingAnEndpointRewritesEveryEntryOfTheContext) {
  put_store_file("a.kubeconfig",
                 "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: https://10.0.0.1:6443\n"
                 "    certificate-authority-data: Y2E=\n    certificate-authority: /ca.pem\n"
                 "contexts:\n- name: alpha\n  context:\n    cluster: c\n    user: u\n"
                 "- name: beta\n  context:\n    cluster: c\n    user: u\nusers:\n- name: u\n  user:\n    token: t\n");
  put_store_file("b.kubeconfig", kubeconfig_text({{"ALPHA", "https://10.0.0.2:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(m().UpdateEndpoint(" alpha ", " https://192.0.2.7:6443 ", true).ok());
  auto a = store_file("a.kubeconfig");
  EXPECT_EQ(a.clusters.at("c").server, "https://192.0.2.7:6443");
  EXPECT_TRUE(a.clusters.at("c").insecure_skip_tls_verify);
  EXPECT_EQ(a.clusters.at("c").certificate_authority, "");
  EXPECT_EQ(a.clusters.at("c").certificate_authority_data, "");
  // A distinct context that differs only in case keeps its server.
  EXPECT_EQ(store_file("b.kubeconfig").clusters.at("ALPHA-cluster").server, "https://10.0.0.2:6443");
  // beta shares the cluster entry and moves with it.
  auto list = m().ListContexts().contexts;
  auto beta = std::find_if(list.begin(), list.end(), [](const auto& c) { return c.name == "beta"; });
  EXPECT_EQ(beta->server, "https://192.0.2.7:6443");

  // A URL without a port keeps its scheme's own.
  ASSERT_TRUE(m().UpdateEndpoint("alpha", "https://192.0.2.8", false).ok());
  // The file is loaded again because the earlier copy does not follow the second update. Passing
  // false clears the flag that the first update had set.
  a = store_file("a.kubeconfig");
  EXPECT_EQ(a.clusters.at("c").server, "https://192.0.2.8");
  EXPECT_FALSE(a.clusters.at("c").insecure_skip_tls_verify);
}

// Both files name their cluster "admin-cluster", so the file has to be chosen by the merged
// context name and not by the cluster name. The servers still differ afterwards, so both contexts
// keep their merged names.
TEST_F(StoreTest, RepairingARenamedContextChangesItsOwnFile) {
  put_store_file("aaa.kubeconfig", kubeconfig_text({{"admin", "https://192.0.2.1:6443"}}));
  put_store_file("prod_1_0.kubeconfig", kubeconfig_text({{"admin", "https://192.0.2.2:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  ASSERT_TRUE(m().UpdateEndpoint("admin (prod)", "https://192.0.2.3:7443", std::nullopt).ok());
  EXPECT_EQ(store_file("prod_1_0.kubeconfig").clusters.at("admin-cluster").server, "https://192.0.2.3:7443");
  EXPECT_EQ(store_file("aaa.kubeconfig").clusters.at("admin-cluster").server, "https://192.0.2.1:6443");
  EXPECT_EQ(contexts(), (std::vector<std::string>{"admin", "admin (prod)"}));
}

// This manager is built on a file of the user's own, which must not be rewritten, so the file's
// text is compared as a whole. The reload then reads the old server back from it.
TEST_F(StoreTest, EndpointOfAContextOutsideTheStoreChangesInMemoryUntilTheNextReload) {
  auto file = home() / "own.yaml";
  testing::write_text(file, kubeconfig_text({{"own", "https://10.0.0.1:6443"}}, "own"));
  auto single = NewManager(file.string(), io_.get_executor());
  ASSERT_TRUE(single.ok());
  auto& s = **single;
  auto before = s.GetClientForContext("own");
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(s.UpdateEndpoint("own", "https://[::1]:6443", std::nullopt).ok());
  EXPECT_EQ(s.ListContexts().contexts.at(0).server, "https://[::1]:6443");
  auto after = s.GetClientForContext("own");
  ASSERT_TRUE(after.ok());
  // A client obtained before the change would still talk to the old server, so the next request
  // for one must yield a different client.
  EXPECT_NE(after->client, before->client);
  EXPECT_EQ(testing::read_text(file), kubeconfig_text({{"own", "https://10.0.0.1:6443"}}, "own"));
  ASSERT_TRUE(s.ReloadConfig().ok());
  EXPECT_EQ(s.ListContexts().contexts.at(0).server, "https://10.0.0.1:6443");
}

// No context is loaded yet, still the first error is about the URL: an empty address is refused
// before the context is looked up.
TEST_F(StoreTest, EndpointErrors) {
  auto blank = m().UpdateEndpoint("a", "   ", true);
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().text(), "new server URL cannot be empty");
  auto missing = m().UpdateEndpoint(" ghost", "https://192.0.2.7:6443", std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "context 'ghost' not found");
  // Nothing that is no server reaches the store file.
  put_store_file("a.kubeconfig", kubeconfig_text({{"a", "https://10.0.0.1:6443"}}));
  ASSERT_TRUE(m().ReloadConfig().ok());
  // The cases are a path without a scheme, a host with a NUL byte, a host of 1 << 20 = 1048576
  // letters, and a bare address. The NUL case passes a length because the string constructor would
  // otherwise stop at that byte.
  for (const std::string& bad : {std::string("../../etc/passwd"), "https://h" + std::string("\0x", 2),
                                 "https://" + std::string(1 << 20, 'a'), std::string("192.0.2.7")}) {
    auto refused = m().UpdateEndpoint("a", bad, std::nullopt);
    // Only the first 20 characters are printed, so that a failure on the very long host stays
    // readable.
    ASSERT_FALSE(refused.ok()) << bad.substr(0, 20);
    EXPECT_EQ(refused.error().text(),
              "new server URL must be an absolute http:// or https:// URL with a host, such as https://192.0.2.7:6443");
  }
  EXPECT_EQ(store_file("a.kubeconfig").clusters.at("a-cluster").server, "https://10.0.0.1:6443");
}

}  // namespace
}  // namespace lumavane::cluster
