/*
 * Checks the YAML writer mostly by comparing data, not text: a document is parsed into a Config,
 * written back, and both texts are turned into JSON values, where key order and quoting no longer
 * count. One fixture with unknown members feeds most of the tests. The table of changes makes each
 * edit twice, once on the Config and once on the JSON of the original, so that a side effect of
 * the writer shows as a difference. Exact text is compared only for configurations built in
 * memory. The file tests write into a directory that their fixture class clears before and after.
 */
#include "kube/kubeconfig/write.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kube/kubeconfig/read.hpp"
#include "kube/util/yaml_to_json.hpp"

namespace lumavane::kube::kubeconfig {
namespace {

namespace fs = std::filesystem;

// A file as other tools write it: members this reader does not know at every
// level, values in forms it would not choose itself, lists out of name order.
const char* const foreign_yaml = R"(apiVersion: v1
kind: Config
current-context: b
x-top-level: {keep: me}
clusters:
- name: zeta
  cluster:
    server: https://zeta:6443
    insecure-skip-tls-verify: false
    x-cluster-note: hello
    certificate-authority-data: |
      LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCkFCQwot
      LS0tLUVORCBDRVJUSUZJQ0FURS0tLS0tCg==
- name: alpha
  x-item-note: [1, 2]
  cluster:
    server: https://alpha:6443
users:
- name: u
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1
      command: plugin
      interactiveMode: Never
      x-exec-note: true
    extensions:
    - name: vendor/ext
      extension: {level: 3, on: yes}
contexts:
- name: b
  context: {cluster: zeta, user: u, x-context-note: 1.5}
- name: a
  context: {cluster: alpha, user: u, namespace: default}
)";

// A failed conversion is reported here and yields null, so the caller's comparison still runs. In
// the result, object members compare equal in whatever order they come, but array items must keep
// their positions.
bj::value data_of(const std::string& yaml) {
  auto v = yaml_to_json(yaml);
  EXPECT_TRUE(v.ok()) << v.error().text();
  return v.ok() ? *v : bj::value();
}

// The explicit `insecure-skip-tls-verify: false`, the x- members and the order zeta before alpha
// all have to survive, although the typed entries sit in maps looked up by name.
TEST(KubeconfigWrite, UnchangedConfigurationWritesTheSameData) {
  auto config = parse(foreign_yaml);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(data_of(to_yaml(*config)), data_of(foreign_yaml)) << to_yaml(*config);
}

// Compares the typed entries, where the test above compares raw data.
TEST(KubeconfigWrite, WrittenTextReadsBackAsTheSameConfiguration) {
  auto config = parse(foreign_yaml);
  ASSERT_TRUE(config.ok());
  auto again = parse(to_yaml(*config));
  ASSERT_TRUE(again.ok()) << again.error().text();
  EXPECT_EQ(again->clusters, config->clusters);
  EXPECT_EQ(again->auth_infos, config->auth_infos);
  EXPECT_EQ(again->contexts, config->contexts);
  EXPECT_EQ(again->current_context, config->current_context);
}

TEST(KubeconfigWrite, OnlyChangedMembersChange) {
  // Lambdas without captures convert to these plain function pointers, so a case carries no state
  // of its own.
  struct Case {
    const char* name;
    void (*change)(Config&);
    void (*expect)(bj::object&);  // the same change made to the original data
  };
  const Case cases[] = {
      {"server", [](Config& c) { c.clusters.at("zeta").server = "https://192.0.2.7:6443"; },
       [](bj::object& d) {
         // The JSON side goes by position in the file, the Config side by name: zeta is item 0 of
         // the clusters, alpha item 1.
         d["clusters"].as_array()[0].as_object()["cluster"].as_object()["server"] = "https://192.0.2.7:6443";
       }},
      {"insecure flag set and CA removed",
       [](Config& c) {
         auto& z = c.clusters.at("zeta");
         z.insecure_skip_tls_verify = true;
         // An emptied text has to take its member out of the file, not leave it there with an
         // empty value; hence the erase on the other side.
         z.certificate_authority_data.clear();
       },
       [](bj::object& d) {
         auto& z = d["clusters"].as_array()[0].as_object()["cluster"].as_object();
         z["insecure-skip-tls-verify"] = true;
         z.erase("certificate-authority-data");
       }},
      {"CA data written as base64", [](Config& c) { c.clusters.at("alpha").certificate_authority_data = "PEM"; },
       [](bj::object& d) {
         // The Config holds the decoded bytes: "PEM" is 50 45 4D, which base64 spells UEVN.
         d["clusters"].as_array()[1].as_object()["cluster"].as_object()["certificate-authority-data"] = "UEVN";
       }},
      {"context removed", [](Config& c) { c.contexts.erase("b"); },
       [](bj::object& d) { d["contexts"].as_array().erase(d["contexts"].as_array().begin()); }},
      {"context added after the others",
       [](Config& c) {
         // By name "aa" falls between the existing "a" and "b", so a writer that sorted the whole
         // list would fail here.
         Context ctx;
         ctx.cluster = "alpha";
         ctx.user = "u";
         c.contexts["aa"] = ctx;
       },
       [](bj::object& d) {
         d["contexts"].as_array().push_back(
             bj::object{{"name", "aa"}, {"context", {{"cluster", "alpha"}, {"user", "u"}}}});
       }},
      {"exec command", [](Config& c) { c.auth_infos.at("u").exec->command = "/opt/plugin"; },
       [](bj::object& d) {
         // Only `command` is replaced, so x-exec-note and interactiveMode must still be there
         // beside it.
         d["users"].as_array()[0].as_object()["user"].as_object()["exec"].as_object()["command"] = "/opt/plugin";
       }},
      {"namespace emptied", [](Config& c) { c.contexts.at("a").ns.clear(); },
       [](bj::object& d) { d["contexts"].as_array()[1].as_object()["context"].as_object().erase("namespace"); }},
      {"current context", [](Config& c) { c.current_context = "a"; },
       [](bj::object& d) { d["current-context"] = "a"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed anew for each case, so that one edit does not carry over into the next.
    auto config = parse(foreign_yaml);
    ASSERT_TRUE(config.ok());
    c.change(*config);
    // The expected value starts from the original text, never from the writer's output.
    bj::value want = data_of(foreign_yaml);
    c.expect(want.as_object());
    EXPECT_EQ(data_of(to_yaml(*config)), want) << to_yaml(*config);
  }
}

// `fresh` was never read from a file, so the unknown members can only arrive with the copied
// Cluster itself.
TEST(KubeconfigWrite, EntriesCopiedToAnotherConfigurationKeepTheirUnknownMembers) {
  auto source = parse(foreign_yaml);
  ASSERT_TRUE(source.ok());
  Config fresh;
  fresh.clusters["zeta-copy"] = source->clusters.at("zeta");
  fresh.clusters["zeta-copy"].server = "https://other:6443";
  auto back = data_of(to_yaml(fresh));
  // A reference into `back`, which therefore has to stay a named variable while the checks run.
  const auto& cluster = back.at("clusters").at(0).at("cluster");
  EXPECT_EQ(cluster.at("x-cluster-note"), "hello");
  EXPECT_EQ(cluster.at("server"), "https://other:6443");
}

TEST(KubeconfigWrite, ConfigurationBuiltInMemoryIsWrittenInFull) {
  Config config;
  Cluster cluster;
  cluster.server = "https://k:6443";
  cluster.certificate_authority_data = "PEM";
  config.clusters["k"] = cluster;
  AuthInfo user;
  user.token = "t0k";
  user.exec = ExecConfig{};
  user.exec->command = "plugin";
  user.exec->args = {"a", "true"};
  config.auth_infos["u"] = user;
  Context ctx;
  ctx.cluster = "k";
  ctx.user = "u";
  config.contexts["c"] = ctx;
  config.current_context = "c";
  // The argument "true" must be quoted, as a bare true would read back as a boolean. Members left
  // unset, such as the context's namespace, do not appear.
  EXPECT_EQ(to_yaml(config),
            "apiVersion: v1\n"
            "clusters:\n"
            "  - cluster:\n"
            "      certificate-authority-data: UEVN\n"
            "      server: https://k:6443\n"
            "    name: k\n"
            "contexts:\n"
            "  - context:\n"
            "      cluster: k\n"
            "      user: u\n"
            "    name: c\n"
            "current-context: c\n"
            "kind: Config\n"
            "preferences: {}\n"
            "users:\n"
            "  - name: u\n"
            "    user:\n"
            "      exec:\n"
            "        args:\n"
            "          - a\n"
            "          - \"true\"\n"
            "        command: plugin\n"
            "      token: t0k\n");
  // With nothing set, the top-level members are still written, as [], {} or "".
  EXPECT_EQ(
      to_yaml(Config{}),
      "apiVersion: v1\nclusters: []\ncontexts: []\ncurrent-context: \"\"\nkind: Config\npreferences: {}\nusers: []\n");
}

// Gives each test an empty directory whose name holds the process id, so test processes running
// side by side do not delete each other's files.
class KubeconfigFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("kubeconfig_write_" + std::to_string(getpid()));
    // A run that was stopped before TearDown may have left files under the same id, which would
    // spoil the entry count below.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(KubeconfigFile, WritesOwnerOnlyFilesAndLeavesNoTemporaryBehind) {
  auto path = (dir_ / "prod_1.kubeconfig").string();
  // The target already exists with mode 0644, so the 0600 expected below shows that the old file's
  // mode is not carried over.
  std::ofstream(path) << "old";
  fs::permissions(path, fs::perms(0644));
  auto config = parse(foreign_yaml);
  ASSERT_TRUE(config.ok());
  ASSERT_TRUE(write_file(*config, path).ok());

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = load_file(path);
  ASSERT_TRUE(back.ok()) << back.error().text();
  // Loading from a file records its path as each context's origin. The expected contexts come from
  // parsed text, so the path is filled into a copy before comparing.
  EXPECT_EQ(back->contexts, [&] {
    auto c = config->contexts;
    for (auto& [n, e] : c) e.origin = path;
    return c;
  }());
  // The temporary file would lie in this same directory, so a count of 1 means that only the
  // target is left.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// The parent directory is never created, so the write must report the system's reason and must not
// create the directory itself.
TEST_F(KubeconfigFile, FailsWhenTheDirectoryIsMissing) {
  auto path = (dir_ / "absent" / "config").string();
  auto st = write_file(Config{}, path);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().text().find("No such file or directory"), std::string::npos) << st.error().text();
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace lumavane::kube::kubeconfig
