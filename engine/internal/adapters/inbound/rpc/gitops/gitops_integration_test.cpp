// "gitops.scan" through the real engine against the local test cluster: a
// folder of its own per test, in a namespace of its own.

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "gitops_scan_support.hpp"

namespace lumavane::workloads_it {
namespace {

namespace fs = std::filesystem;

// Each test writes manifests to a scratch folder, brings the cluster into a known state with
// kubectl, then asks a real engine session for a scan and compares its answer. The cluster has to
// be ready before the scan, which reads live objects. The first two tests flatten the report into
// a map from "file name" to "status message", so one comparison covers every row. The kubeconfig
// given to the session chooses the identity that scans, while kubectl works as the administrator.
const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// The value goes into the YAML unquoted, so pass only text that YAML reads as a string; a
// ConfigMap refuses a bare number. The closing newline lets callers append "---\n" directly.
std::string config_map(const std::string& name, const std::string& ns, const std::string& value) {
  return "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " + name + "\n  namespace: " + ns +
         "\ndata:\n  key: " + value + "\n";
}

// The name is fixed, so a namespace holds one of these. Fields the API server fills in, such as
// the port's protocol, are left out: the live object then has more than the manifest, and the scan
// must not call that a change.
std::string deployment(const std::string& ns, const std::string& image) {
  return "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  namespace: " + ns +
         "\n  labels: {app: web}\nspec:\n  replicas: 2\n  selector:\n    matchLabels: {app: web}\n  template:\n"
         "    metadata:\n      labels: {app: web}\n    spec:\n      containers:\n      - name: app\n        image: " +
         image + "\n        ports:\n        - containerPort: 80\n";
}

class GitOps : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  // Null until SetUp has passed the cluster check, so kubectl() may be used only after that point.
  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(GitOps, AFolderOfEveryKindOfManifest) {
  const auto suffix = run_suffix();
  TestNamespace ns(kubectl(), "gitops-it-" + suffix);
  const auto& n = ns.name();
  Folder folder;
  ASSERT_FALSE(folder.root().empty());

  // In the cluster: the clean objects, and the changed ones as they were.
  std::string live_objects =
      config_map("plain", n, "one") + "---\n" + config_map("nested", n, "deep") + "---\n" + deployment(n, "nginx:1.27");
  // Each value equals its name, so the "changed" written for l2 below is a real difference. No l4
  // is created, which makes its row missing.
  for (const char* name : {"l1", "l2", "l3"}) live_objects += "---\n" + config_map(name, n, name);
  auto applied = kubectl().apply(n, live_objects);
  ASSERT_EQ(applied.status, 0) << applied.out;
  // Only the cluster moves to 1.28; the file written below keeps 1.27, so the image is the one
  // field that row should name.
  auto changed = kubectl()("set image -n " + n + " deployment/web app=nginx:1.28");
  ASSERT_EQ(changed.status, 0) << changed.out;

  folder.put("clean.yaml", config_map("plain", n, "one"));
  folder.put("nested/deeper/cm.yml", config_map("nested", n, "deep"));
  // The upper-case extension must be picked up as well: the row is expected like any other.
  folder.put("app/deploy.YAML", deployment(n, "nginx:1.27"));
  // Four of one collection: read with one list.
  folder.put("listed.yaml", config_map("l1", n, "l1") + "---\n" + config_map("l2", n, "changed") + "---\n" +
                                config_map("l3", n, "l3") + "---\n" + config_map("l4", n, "absent"));
  folder.put("missing.yaml", "apiVersion: v1\nkind: Service\nmetadata:\n  name: nowhere\n  namespace: " + n +
                                 "\nspec:\n  ports:\n  - port: 80\n");
  // Never applied, yet its row must be an error and not missing. The password is a marker searched
  // for in the whole report further down.
  folder.put("secret.yaml", "apiVersion: v1\nkind: Secret\nmetadata:\n  name: token\n  namespace: " + n +
                                "\nstringData:\n  password: never-shown\n");
  // The bracket is never closed, so parsing fails before any object has a name; the expected key
  // therefore ends in a space after the file name.
  folder.put("broken.yaml", "apiVersion: v1\nkind: [\n");
  folder.put("role.yaml", "apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: gitops-it-" +
                              suffix + "\n  namespace: " + n + "\nrules: []\n");
  folder.put("unknown.yaml", "apiVersion: example.com/v1\nkind: Gadget\nmetadata:\n  name: g\n");
  // A valid manifest of an object not in the cluster: were .git entered, it would add a sixteenth
  // row.
  folder.put(".git/ignored.yaml", config_map("ignored", n, "x"));
  // The two links point at each other, so resolving either fails with ELOOP. Each must give an
  // error row and leave the rest of the scan standing.
  fs::create_symlink("loop-b.yaml", folder.root() / "loop-a.yaml");
  fs::create_symlink("loop-a.yaml", folder.root() / "loop-b.yaml");
  // Points back at "nested" itself. A walk that followed it would find cm.yml again under
  // nested/again, or never end; no such row is expected.
  fs::create_directory_symlink(".", folder.root() / "nested" / "again");
  // Opening a FIFO for reading blocks until a writer appears, so the scan has to look at the file
  // type before it opens anything.
  ASSERT_EQ(::mkfifo((folder.root() / "fifo.yaml").c_str(), 0600), 0);

  EngineSession engine(env().kubeconfig_admin());
  // The trailing "/./" checks normalization: the report must give the path back without it.
  auto report = engine.result("gitops.scan", bj::serialize(bj::object{{"path", folder.root().string() + "/./"}}));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(text(report.at("contextName")), "lumavane-admin");
  EXPECT_EQ(text(report.at("path")), folder.root().string());

  const std::map<std::string, std::string> want = {
      {"app/deploy.YAML web",
       R"(changed field "spec.template.spec.containers[0].image" differs from the live resource)"},
      {"broken.yaml ", "error invalid YAML: "},
      {"clean.yaml plain", "clean "},
      {"fifo.yaml ", "error skipped: not a regular file"},
      {"listed.yaml l1", "clean "},
      {"listed.yaml l2", R"(changed field "data.key" differs from the live resource)"},
      {"listed.yaml l3", "clean "},
      {"listed.yaml l4", "missing resource was not found in the cluster"},
      {"loop-a.yaml ", "error skipped: unable to resolve symbolic link: Too many levels of symbolic links"},
      {"loop-b.yaml ", "error skipped: unable to resolve symbolic link: Too many levels of symbolic links"},
      {"missing.yaml nowhere", "missing resource was not found in the cluster"},
      {"nested/deeper/cm.yml nested", "clean "},
      // Read cluster-wide: the namespace of a cluster-scoped manifest is ignored.
      {"role.yaml gitops-it-" + suffix, "missing resource was not found in the cluster"},
      {"secret.yaml token",
       "error Secret manifests are excluded from GitOps drift until value redaction is implemented."},
      {"unknown.yaml g",
       "error failed to resolve example.com/v1 Gadget \"g\": unable to resolve kind example.com/v1 "
       "Gadget: "},
  };
  auto got = rows_of(report, folder.root());
  // The reader's and the server's own words after the engine's.
  for (auto& [key, value] : got) {
    // Keeps the text up to and including the marker and drops the rest, whose wording belongs to
    // the parser or the server. "Gadget: " does not match the earlier 'Gadget "g": ', since a
    // quoted name follows the kind there.
    for (const std::string cut : {"error invalid YAML: ", "Gadget: "}) {
      if (auto at = value.find(cut); at != std::string::npos) value.resize(at + cut.size());
    }
  }
  EXPECT_EQ(got, want);
  // Counts rows, where the map above holds one entry per key. The four counts below must add up to
  // it: 4 + 2 + 3 + 6 = 15.
  EXPECT_EQ(report.at("total"), 15);
  EXPECT_EQ(report.at("clean"), 4);
  EXPECT_EQ(report.at("changed"), 2);
  EXPECT_EQ(report.at("missing"), 3);
  EXPECT_EQ(report.at("errors"), 6);

  // Rows come sorted by their source file first.
  std::string last;
  for (const auto& r : report.at("resources").as_array()) {
    // Equal neighbours are allowed because one file can give several rows, as listed.yaml gives
    // four.
    EXPECT_LE(last, text(r.at("sourceFile")));
    last = text(r.at("sourceFile"));
  }
  const auto* secret = row_named(report, "token");
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(text(secret->at("desiredYaml")), "");
  EXPECT_FALSE(secret->contains("liveYaml"));
  // Searches the serialized report as a whole, so a leak through a message or another row fails
  // too.
  EXPECT_EQ(bj::serialize(report).find("never-shown"), std::string::npos);
  const auto* web = row_named(report, "web");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(text(web->at("resource")), "deployments");
  EXPECT_NE(text(web->at("liveYaml")).find("image: nginx:1.28"), std::string::npos) << *web;
  EXPECT_EQ(text(web->at("liveYaml")).find("managedFields"), std::string::npos);
  // The leading newline restricts the match to a top-level key; an indented "status:" would not
  // count.
  EXPECT_EQ(text(web->at("liveYaml")).find("\nstatus:"), std::string::npos);
  const auto* listed = row_named(report, "l1");
  ASSERT_NE(listed, nullptr);
  // A listed object reads as a single read would: with its kind and version.
  EXPECT_EQ(text(listed->at("liveYaml")).rfind("apiVersion: v1\ndata:\n  key: l1\nkind: ConfigMap\n", 0), 0u)
      << *listed;
  const auto* role = row_named(report, "gitops-it-" + suffix);
  ASSERT_NE(role, nullptr);
  EXPECT_EQ(text(role->at("resource")), "clusterroles");
  EXPECT_FALSE(role->contains("namespace")) << *role;
}

// The group gets only the get verb on ConfigMaps. Four objects of one collection are read with one
// list when that is allowed, so here the scan has to fall back to reading them singly.
TEST_F(GitOps, AnIdentityThatMayReadButNotListStillGetsEveryObject) {
  const auto suffix = run_suffix();
  TestNamespace ns(kubectl(), "gitops-it-get-" + suffix);
  const auto& n = ns.name();
  std::string objects;
  for (const char* name : {"a", "b", "c"}) objects += config_map(name, n, name) + "---\n";
  objects +=
      "apiVersion: rbac.authorization.k8s.io/v1\nkind: Role\nmetadata:\n  name: get-only\nrules:\n"
      "- apiGroups: ['']\n  resources: [configmaps]\n  verbs: [get]\n---\n"
      "apiVersion: rbac.authorization.k8s.io/v1\nkind: RoleBinding\nmetadata:\n  name: get-only\n"
      "roleRef: {apiGroup: rbac.authorization.k8s.io, kind: Role, name: get-only}\n"
      "subjects:\n- {apiGroup: rbac.authorization.k8s.io, kind: Group, name: lumavane-testers}\n";
  auto applied = kubectl().apply(n, objects);
  ASSERT_EQ(applied.status, 0) << applied.out;
  // Makes sure the premise holds: if another binding allowed list, the test would pass without
  // trying the fallback. The answer is read from the output because can-i exits non-zero for "no".
  auto denied = kubectl()("auth can-i list configmaps -n " + n + " --as=x --as-group=lumavane-testers");
  ASSERT_NE(denied.out.find("no"), std::string::npos) << denied.out;

  Folder folder;
  folder.put("cms.yaml", config_map("a", n, "a") + "---\n" + config_map("b", n, "b") + "---\n" +
                             config_map("c", n, "other") + "---\n" + config_map("d", n, "d"));
  EngineSession engine(env().kubeconfig_restricted());
  auto report = engine.result("gitops.scan", bj::serialize(bj::object{{"path", folder.root().string()}}));
  ASSERT_TRUE(report.is_object());
  // The identity may not patch, so the server's dry run is refused: the
  // change stays, saying so.
  const std::map<std::string, std::string> want = {
      {"cms.yaml a", "clean "},
      {"cms.yaml b", "clean "},
      {"cms.yaml c",
       R"(changed field "data.key" differs from the live resource (the server's dry run of applying the manifest )"
       R"(failed: configmaps "c" is forbidden: User "lumavane-restricted" cannot patch resource "configmaps" in API )"
       R"(group "" in the namespace ")" +
           n + "\")"},
      {"cms.yaml d", "missing resource was not found in the cluster"},
  };
  EXPECT_EQ(rows_of(report, folder.root()), want);
}

// The server drops a field its schema does not know (pruning): where
// applying the manifest would store nothing new, kubectl diff finds nothing
// and the row is clean; where it would (the recorded configuration
// changes), both say changed. Either way the row's live side is the live
// object, without the dropped field.
TEST_F(GitOps, AFieldTheServerDropsAgreesWithKubectlDiff) {
  const auto suffix = run_suffix();
  TestNamespace ns(kubectl(), "gitops-it-drop-" + suffix);
  const auto& n = ns.name();
  // Definitions are cluster-scoped, so the test's namespace does not keep runs apart; the suffix
  // in the group does.
  const std::string group = "drop-" + suffix + ".gitops-it.lumavane.test";
  const std::string crd =
      "apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\nmetadata:\n  name: gadgets." + group +
      "\nspec:\n  group: " + group +
      "\n  scope: Namespaced\n  names: {plural: gadgets, singular: gadget, kind: Gadget}\n  versions:\n"
      "  - name: v1\n    served: true\n    storage: true\n    schema:\n      openAPIV3Schema:\n        type: object\n"
      "        properties:\n          spec:\n            type: object\n            properties:\n"
      "              size: {type: string}\n";
  // The destructor also runs when an ASSERT leaves the test early. It is set up before the
  // definition is applied, hence --ignore-not-found.
  struct CrdGuard {
    const Kubectl& k;
    std::string name;
    ~CrdGuard() { k("delete crd " + shell_quote(name) + " --wait=false --ignore-not-found"); }
  } guard{kubectl(), "gadgets." + group};
  ASSERT_EQ(kubectl().apply(n, crd).status, 0);
  // Until the definition is established the server does not serve gadgets, and applying one would
  // fail.
  ASSERT_EQ(kubectl()("wait --for condition=established --timeout=60s crd/gadgets." + group).status, 0);
  const auto gadget = [&](const std::string& name, bool extra) {
    return "apiVersion: " + group + "/v1\nkind: Gadget\nmetadata:\n  name: " + name + "\n  namespace: " + n +
           "\nspec:\n  size: small\n" + (extra ? "  extra: dropped-by-the-server\n" : "");
  };
  // "kept" was applied from the manifest with the field, "added" without
  // it; kubectl refuses an unknown field unless told only to warn.
  Folder applied;
  ASSERT_FALSE(applied.root().empty());
  applied.put("kept.yaml", gadget("kept", true));
  applied.put("added.yaml", gadget("added", false));
  for (const char* file : {"kept.yaml", "added.yaml"}) {
    auto r = kubectl()("apply --validate=warn -f " + shell_quote((applied.root() / file).string()));
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Confirms that the server really pruned the field; otherwise the comparisons below would prove
  // nothing about dropped fields.
  ASSERT_FALSE(kubectl().get(n, "gadget kept").at("spec").as_object().contains("extra"));

  Folder folder;
  ASSERT_FALSE(folder.root().empty());
  folder.put("kept.yaml", gadget("kept", true));
  folder.put("added.yaml", gadget("added", true));
  EngineSession engine(env().kubeconfig_admin());
  auto report = engine.result("gitops.scan", bj::serialize(bj::object{{"path", folder.root().string()}}));
  ASSERT_TRUE(report.is_object()) << report;
  for (const char* name : {"kept", "added"}) {
    const auto file = folder.root() / (std::string(name) + ".yaml");
    auto diff = kubectl()("diff -f " + shell_quote(file.string()));
    ASSERT_TRUE(WIFEXITED(diff.status)) << diff.out;
    const int code = WEXITSTATUS(diff.status);
    // kubectl diff exits with 0 for no difference and 1 for some; a higher code is a failure and
    // gives no verdict to compare with.
    ASSERT_TRUE(code == 0 || code == 1) << name << ": " << diff.out;
    const auto* row = row_named(report, name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(text(row->at("status")), code == 0 ? "clean" : "changed") << name << ": " << diff.out << *row;
    const auto live = text(row->at("liveYaml"));
    EXPECT_NE(live.find("size: small"), std::string::npos) << name << ": " << live;
    EXPECT_EQ(live.find("extra"), std::string::npos) << name << ": " << live;
  }
  // The loop only demands agreement with kubectl. This pins the result itself for the object whose
  // recorded configuration already has the field.
  EXPECT_EQ(text(row_named(report, "kept")->at("status")), "clean");
}

TEST_F(GitOps, PathAndContextErrors) {
  Folder folder;
  folder.put("file.yaml", "a: b\n");
  // Gives the folder an object to report on, so the unknown context case could show up as a row
  // error if the scan did not fail as a whole.
  folder.put("cm.yaml", config_map("x", "default", "x"));
  EngineSession engine(env().kubeconfig_admin());
  struct Case {
    bj::object params;
    std::string error;
  };
  const Case cases[] = {
      {{{"path", "relative/dir"}}, "-32602 path must be an absolute directory path"},
      {{{"path", ""}}, "-32602 path is required"},
      {{{"path", (folder.root() / "file.yaml").string()}},
       "-32602 manifest path \"" + (folder.root() / "file.yaml").string() + "\" is not a directory"},
      // A context the kubeconfig does not hold fails the scan, not each row.
      {{{"contextName", "nowhere"}, {"path", folder.root().string()}},
       "\"K8S_NOT_FOUND\" context 'nowhere' does not exist in kubeconfig"},
  };
  for (const auto& c : cases) {
    auto e = engine.error("gitops.scan", bj::serialize(c.params));
    // The code is serialized as JSON, so a numeric one appears bare, as -32602, and a string one
    // keeps its quotes, as in "K8S_NOT_FOUND".
    EXPECT_EQ(bj::serialize(e.at("code")) + " " + text(e.at("message")), c.error);
  }
}

}  // namespace
}  // namespace lumavane::workloads_it
