// Config map and secret methods through the real engine against the local
// test cluster: lists, views, and edits with their dry run, version checks
// and refusals. Every test works in Kubernetes namespaces of its own.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kube/util/base64.hpp"
#include "testing/changing_proxy.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::config_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// Anything that is not a string, null included, becomes "", so a wrongly typed member shows up as
// a failed comparison with its value printed. A missing member still throws, from the `at` call
// that picks it.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

std::string b64(const std::string& bytes) { return kube::base64_encode(bytes); }

// {"namespace": ns, "name": name} plus `extra` members.
std::string object(const std::string& ns, const std::string& name, const std::string& extra = "") {
  // The parts are joined as they are, with no JSON escaping, so names must hold no quotes or
  // backslashes. The comma before `extra` is added here: pass `"data":{}` and the result is
  // `{"namespace":"n","name":"app","data":{}}`. Commas between several extra members are the
  // caller's to write.
  return R"({"namespace":")" + ns + R"(","name":")" + name + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

std::string in_namespace(const std::string& ns) { return R"({"namespace":")" + ns + R"("})"; }

// The pointer leads into `list`, so the list must outlive each use of the row. Both namespace and
// name have to match, since the same name may occur in several namespaces. Null means no such row,
// and callers assert on it before they read members.
const bj::value* row_named(const bj::value& list, const std::string& ns, const std::string& name) {
  for (const auto& row : list.at("items").as_array()) {
    if (text(row.at("namespace")) == ns && text(row.at("name")) == name) return &row;
  }
  return nullptr;
}

// Keeps the order of the list, so comparing the result with a fixed vector checks the engine's row
// order as well as its rows.
std::vector<std::string> names_in(const bj::value& list, const std::string& ns) {
  std::vector<std::string> names;
  for (const auto& row : list.at("items").as_array()) {
    if (text(row.at("namespace")) == ns) names.push_back(text(row.at("name")));
  }
  return names;
}

// The tests only compare versions for equality: the same version means that nothing was written in
// between, a different one that something was.
std::string resource_version(const bj::value& obj) { return text(obj.at("metadata").at("resourceVersion")); }

// The managers that have written the object, as its managedFields name them.
std::vector<std::string> managers(const bj::value& obj) {
  // Each entry has the form manager/operation, such as "lumavane/Update". The result is empty when
  // the object has no managedFields, which is also the case when kubectl was not asked to show
  // them. A check that a manager is absent therefore means something only on output of
  // --show-managed-fields.
  std::vector<std::string> out;
  if (const auto* fields = obj.at("metadata").as_object().if_contains("managedFields")) {
    for (const auto& f : fields->as_array()) out.push_back(text(f.at("manager")) + "/" + text(f.at("operation")));
  }
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// The engine's kubeconfig names the changing proxy in front of the API server.
std::string proxy_kubeconfig(unsigned short port) {
  // The name depends on the process id alone, so every call in one run rewrites the same file. A
  // session that uses it has to be done before the next call puts in another port.
  auto path = std::filesystem::temp_directory_path() / ("lumavane-cfg-proxy-" + std::to_string(::getpid()) + ".yaml");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed to an engine. The user entry is empty and the server is plain http: the
  // certificates for the real API server go to the proxy instead, through admin_upstream.
  std::ofstream(path) << "apiVersion: v1\nkind: Config\nclusters:\n- name: proxy\n  cluster:\n    server: "
                         "http://127.0.0.1:"
                      << port
                      << "\nusers:\n- name: nobody\n  user: {}\ncontexts:\n- name: proxy\n  context:\n    cluster: "
                         "proxy\n    user: nobody\ncurrent-context: proxy\n";
  return path.string();
}

UpstreamConfig admin_upstream() {
  auto server = env().server();
  return {"127.0.0.1", server.substr(server.rfind(':') + 1), env().ca_file(), env().value("LUMAVANE_ADMIN_CERT_FILE"),
          env().value("LUMAVANE_ADMIN_KEY_FILE")};
}

// kubectl runs as the cluster admin and is the second view of the server: tests use it to set up
// objects and to check what the engine really stored. Each test makes its own EngineSession,
// because the kubeconfig differs between them.
class ConfigStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first so that the cluster requirement is dealt with before the admin kubeconfig is
    // looked up.
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

// The length is given because the bytes contain NULs: built from the literal alone, the string
// would end after the first 8 bytes. The byte 0x89 at the start is not valid UTF-8, so this value
// cannot travel as text and has to take the binary path. Its 20 bytes become 28 characters in
// base64.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1", 20);

TEST_F(ConfigStorage, ConfigMapListsAndViews) {
  // Two namespaces are needed to tell a list of one namespace from a list of all, and to check the
  // order of rows across namespaces.
  TestNamespace a(kubectl(), "cfg-it-cm-a");
  TestNamespace b(kubectl(), "cfg-it-cm-b");
  // The keys are given as b, a and the binary c, out of order and spread over both maps, so that
  // the merged and sorted key list below is the engine's doing.
  ASSERT_EQ(kubectl()
                .apply(a.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"app",
      "labels":{"tier":"web"}},"data":{"b":"2","a":"11"},"binaryData":{"c":")" +
                                     b64(kPng) + R"("}})")
                .status,
            0);
  ASSERT_EQ(kubectl().apply(a.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"empty"}})").status,
            0);
  ASSERT_EQ(kubectl()
                .apply(b.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"other"},
      "immutable":true,"data":{"k":"vv"}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("configmaps.list", in_namespace(a.name()));
  // The controller manager adds kube-root-ca.crt to every namespace, some
  // time after the namespace is made: whether it is there yet is not this
  // test's business.
  auto names = names_in(list, a.name());
  std::erase(names, "kube-root-ca.crt");
  // Rows must come sorted by name, as the vectors are compared in order.
  EXPECT_EQ(names, (std::vector<std::string>{"app", "empty"}));
  // Compared with the number of rows and not with 2, because kube-root-ca.crt may or may not be
  // among them.
  EXPECT_EQ(list.at("totalCount"), list.at("items").as_array().size());
  const auto* app = row_named(list, a.name(), "app");
  ASSERT_TRUE(app) << list;
  EXPECT_EQ(bj::serialize(app->at("keys")), R"(["a","b","c"])");
  EXPECT_EQ(app->at("dataKeyCount"), 2);
  EXPECT_EQ(app->at("binaryKeyCount"), 1);
  // Key names count as well as values, and binary values count decoded: "a" with "11" is 1 + 2,
  // "b" with "2" is 1 + 1, "c" with the image is 1 + 20, together 26. Counting the base64 text
  // instead would add 28 for the image.
  EXPECT_EQ(app->at("sizeBytes"), 1 + 2 + 1 + 1 + 1 + 20);
  EXPECT_EQ(app->at("immutable"), false);
  EXPECT_EQ(bj::serialize(app->at("labels")), R"({"tier":"web"})");
  // A timestamp of the form 2024-01-01T00:00:00Z has 20 characters. The check is on the form only,
  // as the time itself differs from run to run.
  EXPECT_EQ(text(app->at("creationTimestamp")).size(), 20u) << *app;
  const auto* empty = row_named(list, a.name(), "empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(bj::serialize(empty->at("keys")), "[]");
  EXPECT_EQ(empty->at("sizeBytes"), 0);

  // Every namespace, by "all", by "" and by params that do not fit; rows by namespace, then name.
  for (const char* params : {R"({"namespace":"all"})", R"({"namespace":""})", "[1]", ""}) {
    auto all = engine.result("configmaps.list", params);
    EXPECT_TRUE(row_named(all, a.name(), "app")) << params;
    const auto* other = row_named(all, b.name(), "other");
    ASSERT_TRUE(other) << params;
    EXPECT_EQ(other->at("immutable"), true);
    // One byte for the key "k" and two for the value "vv".
    EXPECT_EQ(other->at("sizeBytes"), 3);
    // Pairs compare by namespace first and by name only within the same namespace, which is the
    // order the rows must have. The check covers every row in the cluster, not just those of this
    // test.
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& row : all.at("items").as_array())
      order.emplace_back(text(row.at("namespace")), text(row.at("name")));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << params;
  }

  auto yaml = text(engine.result("configmaps.yaml", object(a.name(), "app")).at("yaml"));
  // Position 0 means that the text starts with this line, not merely that it contains it.
  EXPECT_EQ(yaml.find("apiVersion: v1\n"), 0u) << yaml;
  EXPECT_NE(yaml.find("kind: ConfigMap\n"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("managedFields"), std::string::npos) << yaml;
  auto missing_yaml = engine.error("configmaps.yaml", object(a.name(), "nope"));
  EXPECT_EQ(
      bj::serialize(missing_yaml),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to get ConfigMap YAML: failed to get configmap nope: configmaps \"nope\" not found"})");
  // -32602 is the JSON-RPC code for invalid params. It is a number, unlike the K8S_ strings used
  // for errors met while working on the cluster, so the two kinds can be told apart by type.
  EXPECT_EQ(engine.error("configmaps.yaml", "").at("code"), -32602);

  auto edit = engine.result("configmaps.editData", object(a.name(), "app"));
  EXPECT_EQ(bj::serialize(edit.at("data")), R"({"a":"11","b":"2"})");
  EXPECT_EQ(bj::serialize(edit.at("binaryData")), R"({"c":")" + b64(kPng) + R"("})");
  // The editor hands this version back to configmaps.apply, which is how a change made in the
  // meantime is noticed.
  EXPECT_EQ(text(edit.at("resourceVersion")), resource_version(kubectl().get(a.name(), "configmap app")));
  auto bare = engine.result("configmaps.editData", object(a.name(), "empty"));
  // An object without entries still gets an empty `data` object, while `binaryData` is left out
  // altogether.
  EXPECT_EQ(bj::serialize(bare.at("data")), "{}");
  EXPECT_FALSE(bare.as_object().contains("binaryData"));
  EXPECT_EQ(
      bj::serialize(engine.error("configmaps.editData", object(a.name(), "nope"))),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to load ConfigMap editor: failed to get configmap nope: configmaps \"nope\" not found"})");
}

TEST_F(ConfigStorage, ConfigMapEditsDryRunFirstAndKeepWhatTheEditorSendsBack) {
  TestNamespace ns(kubectl(), "cfg-it-cm-edit");
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"app",
      "annotations":{"keep":"me"}},"data":{"a":"1","b":"2"},"binaryData":{"c":")" +
                                      b64(kPng) + R"("}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());
  auto edit = engine.result("configmaps.editData", object(ns.name(), "app"));
  // Stays valid through all the refused edits below, none of which may write. It turns stale with
  // the first real write and is then used again for exactly that reason.
  const std::string rv = text(edit.at("resourceVersion"));
  // `entries` is one or more whole JSON members without a leading comma, such as
  // `"data":{"a":"1"}`. The comma after the version is added here.
  const auto apply = [&](const std::string& version, const std::string& entries) {
    return object(ns.name(), "app", R"("resourceVersion":")" + version + "\"," + entries);
  };

  // The dry run fails on the server (a key in both maps): nothing is written.
  auto refused = engine.error("configmaps.apply", apply(rv, R"("data":{"c":"x"},"binaryData":{"c":"AA=="})"));
  EXPECT_EQ(refused.at("code"), "K8S_CONNECTION_FAILED");
  EXPECT_EQ(text(refused.at("message"))
                .find("Failed to update ConfigMap: ConfigMap dry-run failed: ConfigMap \"app\" "
                      "is invalid: "),
            0u)
      << refused;
  // kubectl hides managedFields by default. Without the flag the check on the manager below would
  // hold whatever the engine had done.
  auto unchanged = kubectl().get(ns.name(), "configmap app --show-managed-fields");
  EXPECT_EQ(resource_version(unchanged), rv);
  EXPECT_FALSE(contains(managers(unchanged), "lumavane/Update"));

  // Refused before anything is sent: bad keys, bad base64, more than 1 MiB.
  const struct {
    std::string entries;
    std::string message;
  } local[] = {
      {R"("data":{"":"x"})", "Failed to update ConfigMap: keys cannot be empty"},
      {R"("data":{"a/b":"x"})",
       R"(Failed to update ConfigMap: key "a/b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {R"("data":{},"binaryData":{"c":"abc"})",
       R"(Failed to update ConfigMap: binary data for key "c" is not valid base64)"},
      {R"("data":{"k":")" + std::string(1048576, 'v') + R"("})",
       "Failed to update ConfigMap: ConfigMap data exceeds the 1 MiB Kubernetes limit"},
  };
  // The whole error is compared, so each case must stop at its own rule. "abc" fails as base64
  // because its length is no multiple of 4. The last value alone is exactly 1 MiB, 1048576 bytes,
  // and with its one-byte key the entry comes to 1048577.
  for (const auto& c : local) {
    auto e = engine.error("configmaps.apply", apply(rv, c.entries));
    EXPECT_EQ(bj::serialize(e), bj::serialize(bj::value{{"code", "K8S_CONNECTION_FAILED"}, {"message", c.message}}));
  }
  // One check after the loop is enough: a write by any of the cases would have left a different
  // version.
  EXPECT_EQ(resource_version(kubectl().get(ns.name(), "configmap app")), rv);

  // The real write, with the binary entry sent back as editData gave it.
  auto written = engine.result("configmaps.apply", apply(rv, R"("data":{"a":"10","new":"x"},"binaryData":)" +
                                                                 bj::serialize(edit.at("binaryData"))));
  auto after = kubectl().get(ns.name(), "configmap app --show-managed-fields");
  // The reply carries the version of the object as just written, so a following edit can start
  // from it without another read.
  EXPECT_EQ(bj::serialize(written), R"({"resourceVersion":")" + resource_version(after) + R"("})");
  EXPECT_NE(resource_version(after), rv);
  EXPECT_EQ(bj::serialize(after.at("data")), R"({"a":"10","new":"x"})");
  EXPECT_EQ(bj::serialize(after.at("binaryData")), R"({"c":")" + b64(kPng) + R"("})");
  // Annotations are not among the params, so this shows that the update keeps the parts of the
  // object that the editor does not send.
  EXPECT_EQ(text(after.at("metadata").at("annotations").at("keep")), "me");
  EXPECT_TRUE(contains(managers(after), "lumavane/Update")) << bj::serialize(after.at("metadata"));

  // The version read before is stale now; an empty one is always refused.
  for (const std::string& version : {rv, std::string()}) {
    auto stale = engine.error("configmaps.apply", apply(version, R"("data":{"a":"1"})"));
    EXPECT_EQ(text(stale.at("message")),
              "Failed to update ConfigMap: ConfigMap app was modified by another user; reload and try again");
    EXPECT_EQ(stale.at("code"), "K8S_CONFLICT");
  }
  // The server's own answer to a write on that version.
  auto server_says = kubectl()("patch configmap app -n " + ns.name() +
                               R"( --type=merge -p '{"metadata":{"resourceVersion":")" + rv + R"("}}')");
  EXPECT_NE(server_says.out.find("Error from server (Conflict)"), std::string::npos) << server_says.out;

  // Params without binaryData remove the binary entries.
  engine.result("configmaps.apply", apply(resource_version(after), R"("data":{"a":"10"})"));
  auto stripped = kubectl().get(ns.name(), "configmap app");
  EXPECT_EQ(bj::serialize(stripped.at("data")), R"({"a":"10"})");
  EXPECT_FALSE(stripped.as_object().contains("binaryData")) << stripped;
}

TEST_F(ConfigStorage, ImmutableObjectsAreRefusedBeforeTheirVersion) {
  TestNamespace ns(kubectl(), "cfg-it-immutable");
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"frozen"},
      "immutable":true,"data":{"a":"1"}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"frozen"},
      "immutable":true,"data":{"a":"MQ=="}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());
  // Version "1" is not the current one either, so both refusals would apply. The message shows
  // that immutability is looked at first: reloading, as the version message advises, would not
  // help here.
  EXPECT_EQ(text(engine.error("configmaps.apply", object(ns.name(), "frozen", R"("resourceVersion":"1","data":{})"))
                     .at("message")),
            "Failed to update ConfigMap: ConfigMap frozen is immutable");
  EXPECT_EQ(text(engine.error("secrets.apply", object(ns.name(), "frozen", R"("resourceVersion":"1","entries":[])"))
                     .at("message")),
            "Failed to update Secret: Secret frozen is immutable");
  // Reading a frozen object still works, and the flag in the answer tells the editor that it
  // cannot be saved.
  EXPECT_EQ(engine.result("configmaps.editData", object(ns.name(), "frozen")).at("immutable"), true);
  EXPECT_EQ(engine.result("secrets.reveal", object(ns.name(), "frozen")).at("immutable"), true);
  // The list's rows of the Table form carry no value, yet the immutability
  // the server holds for the object.
  auto listed = engine.call("secrets.list", in_namespace(ns.name()));
  EXPECT_EQ(bj::serialize(listed).find("MQ=="), std::string::npos) << bj::serialize(listed);
  ASSERT_TRUE(listed.contains("result")) << bj::serialize(listed);
  const auto* frozen = row_named(listed.at("result"), ns.name(), "frozen");
  ASSERT_TRUE(frozen) << bj::serialize(listed);
  EXPECT_EQ(frozen->at("metadataOnly"), true);
  // Reads the flag from the server itself. jsonpath prints the bare word true, the same text as
  // the serialized boolean, so the two can be compared as strings.
  const auto held = kubectl()("get secret -n " + ns.name() + " frozen -o jsonpath={.immutable}");
  ASSERT_EQ(held.out, "true");
  EXPECT_EQ(bj::serialize(frozen->at("immutable")), held.out);
}

// The complete new set of entries cannot be left out: a missing or null member
// is refused and the object keeps every key; an explicit empty set clears it.
TEST_F(ConfigStorage, MissingEntriesAreRefusedAndAnEmptySetClears) {
  TestNamespace ns(kubectl(), "cfg-it-missing");
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"kept"},
      "data":{"a":"1","b":"2"}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"kept"},
      "data":{"a":"MQ==","b":"Mg=="}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());
  // Here `members` brings its own leading comma, because it is put directly behind the
  // resourceVersion. An empty string thus leaves the member out entirely, which is a different
  // case from sending null.
  const struct {
    std::string method;
    std::string kind;
    std::string members;
    std::string message;
  } cases[] = {
      {"configmaps.apply", "configmap", "", "data is required: the complete new set of entries, {} for none"},
      {"configmaps.apply", "configmap", R"(,"data":null)",
       "data is required: the complete new set of entries, {} for none"},
      {"configmaps.apply", "configmap", R"(,"binaryData":{})",
       "data is required: the complete new set of entries, {} for none"},
      {"secrets.apply", "secret", "", "entries is required: the complete new set of entries, [] for none"},
      {"secrets.apply", "secret", R"(,"entries":null)",
       "entries is required: the complete new set of entries, [] for none"},
  };
  for (const auto& c : cases) {
    // The version is read anew in each round, so it is current and cannot be what the refusal is
    // about.
    const auto before = kubectl().get(ns.name(), c.kind + " kept");
    auto e = engine.error(
        c.method, object(ns.name(), "kept", R"("resourceVersion":")" + resource_version(before) + "\"" + c.members));
    EXPECT_EQ(bj::serialize(e), bj::serialize(bj::value{{"code", -32602}, {"message", c.message}}))
        << c.method << c.members;
    const auto after = kubectl().get(ns.name(), c.kind + " kept");
    EXPECT_EQ(resource_version(after), resource_version(before)) << c.method << c.members;
    EXPECT_EQ(bj::serialize(after.at("data")), bj::serialize(before.at("data"))) << c.method << c.members;
  }

  // An empty set is what the editor sends to remove every entry.
  const struct {
    std::string method;
    std::string kind;
    std::string members;
  } clears[] = {
      {"configmaps.apply", "configmap", R"(,"data":{})"},
      {"secrets.apply", "secret", R"(,"entries":[])"},
  };
  // Must follow the refused cases, which need the keys "a" and "b" still in place to show that
  // nothing was lost.
  for (const auto& c : clears) {
    const auto before = kubectl().get(ns.name(), c.kind + " kept");
    engine.result(c.method,
                  object(ns.name(), "kept", R"("resourceVersion":")" + resource_version(before) + "\"" + c.members));
    const auto after = kubectl().get(ns.name(), c.kind + " kept");
    EXPECT_NE(resource_version(after), resource_version(before)) << c.method;
    // Both forms of empty are accepted: no `data` member at all, or one without keys.
    EXPECT_FALSE(after.as_object().contains("data") && !after.at("data").as_object().empty())
        << c.method << ": " << bj::serialize(after);
  }
}

TEST_F(ConfigStorage, ConcurrentChangeBetweenReadAndWriteIsRefusedNotRetried) {
  TestNamespace ns(kubectl(), "cfg-it-conflict");
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"app"},
      "data":{"a":"1"}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"app"},
      "data":{"a":"MQ=="}})")
                .status,
            0);
  // The expected text is the server's conflict answer to the dry run, not the engine's own "was
  // modified by another user". That one comes from comparing the version sent with the object just
  // read, a check that passes here because the change happens after the read.
  const struct {
    const char* method;
    const char* kind;
    std::string entries;
    const char* message;
  } cases[] = {
      {"configmaps.apply", "configmap", R"("data":{"a":"2"})",
       "Failed to update ConfigMap: ConfigMap dry-run failed: Operation cannot be fulfilled on configmaps \"app\": "
       "the object has been modified; please apply your changes to the latest version and try again"},
      {"secrets.apply", "secret", R"("entries":[{"key":"a","value":"2","binary":false}])",
       "Failed to update Secret: Secret dry-run failed: Operation cannot be fulfilled on secrets \"app\": "
       "the object has been modified; please apply your changes to the latest version and try again"},
  };
  for (const auto& c : cases) {
    const auto rv = resource_version(kubectl().get(ns.name(), std::string(c.kind) + " app"));
    // The callback changes the object behind the engine's back. It uses the admin kubectl, which
    // does not go through the proxy. An annotation is enough to give the object a new version and
    // leaves the data alone, so any change in the data afterwards would be the engine's.
    ChangingProxy proxy(admin_upstream(), [&] {
      kubectl()("annotate -n " + ns.name() + " " + c.kind + " app lumavane.test/bump=1 --overwrite");
    });
    {
      EngineSession engine(proxy_kubeconfig(proxy.port()));
      auto e = engine.error(c.method, object(ns.name(), "app", R"("resourceVersion":")" + rv + "\"," + c.entries));
      EXPECT_EQ(text(e.at("message")), c.message) << e;
    }
    // A single PUT is the dry run that failed. A second one would mean that the engine had tried
    // again or gone on to the real write.
    EXPECT_EQ(proxy.puts_seen(), 1) << c.method;
    auto now = kubectl().get(ns.name(), std::string(c.kind) + " app");
    // The old value "1" must still be there, which a secret shows as "MQ==". The std::string makes
    // this a comparison of text rather than of two pointers.
    EXPECT_EQ(text(now.at("data").at("a")), c.kind == std::string("secret") ? "MQ==" : "1") << c.method;
  }
}

TEST_F(ConfigStorage, SecretListsAndViewsCarryNoValues) {
  TestNamespace a(kubectl(), "cfg-it-sec-a");
  TestNamespace b(kubectl(), "cfg-it-sec-b");
  ASSERT_EQ(kubectl()
                .apply(a.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"db",
      "labels":{"app":"db"}},"type":"Opaque","data":{"password":")" +
                                     b64("hunter2-value") + R"(","logo":")" + b64(kPng) + R"("}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(b.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"cert"},
      "type":"kubernetes.io/tls","immutable":false,"data":{"tls.crt":")" +
                                     b64("crt-value") + R"(","tls.key":")" + b64("key-value") + R"("}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  // Metadata-only rows of the Table form, in every namespace too.
  for (const std::string& params : {in_namespace(a.name()), std::string(R"({"namespace":"all"})"), std::string()}) {
    auto reply = engine.call("secrets.list", params);
    const auto line = bj::serialize(reply);
    // The value is searched for as plain text and, below, in base64, since neither form contains
    // the other.
    EXPECT_EQ(line.find("hunter2"), std::string::npos);
    EXPECT_EQ(line.find(b64("hunter2-value")), std::string::npos);
    ASSERT_TRUE(reply.contains("result")) << line;
    const auto& list = reply.at("result");
    const auto* db = row_named(list, a.name(), "db");
    ASSERT_TRUE(db) << params << " " << line;
    // The creation time and labels are the server's; the annotations (kubectl's
    // last-applied one holds the values) stay out.
    const auto stored = kubectl().get(a.name(), "secret db");
    // The row is compared in full, so any added member fails the test too. Two entries are
    // counted, but no key names are given and the size is -1, unlike the 0 of an object known to
    // be empty. The age depends on the moment of the call, so it is taken from the row itself and
    // only checked to be non-empty afterwards.
    EXPECT_EQ(bj::serialize(*db), R"({"name":"db","namespace":")" + a.name() +
                                      R"(","type":"Opaque","keys":[],"dataKeyCount":2,"sizeBytes":-1,)"
                                      R"("immutable":false,"metadataOnly":true,"age":")" +
                                      text(db->at("age")) + R"(","creationTimestamp":")" +
                                      text(stored.at("metadata").at("creationTimestamp")) +
                                      R"(","labels":{"app":"db"}})");
    EXPECT_FALSE(text(db->at("age")).empty());
    // The certificate lives in the other namespace, so it can be expected only in the lists of all
    // namespaces.
    if (params != in_namespace(a.name())) {
      const auto* cert = row_named(list, b.name(), "cert");
      ASSERT_TRUE(cert) << params;
      EXPECT_EQ(cert->at("type"), "kubernetes.io/tls");
    }
  }

  auto yaml = text(engine.result("secrets.yaml", object(a.name(), "db")).at("yaml"));
  EXPECT_EQ(yaml.find("hunter2"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find(b64("hunter2-value")), std::string::npos) << yaml;
  // Key names stay visible and only the values are replaced, for text and binary entries alike.
  EXPECT_NE(yaml.find("logo: <redacted>"), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("password: <redacted>"), std::string::npos) << yaml;
  EXPECT_EQ(yaml.find("resourceVersion"), std::string::npos) << yaml;
  // This secret never had the field set, so the YAML leaves it out. The other secret sets it to
  // false explicitly, and there the line is kept.
  EXPECT_EQ(yaml.find("immutable"), std::string::npos) << yaml;
  EXPECT_NE(text(engine.result("secrets.yaml", object(b.name(), "cert")).at("yaml")).find("immutable: false"),
            std::string::npos);

  auto reveal = engine.result("secrets.reveal", object(a.name(), "db"));
  // Entries come sorted by key. `binary` says how to read the value: the image is not valid text
  // and stays in base64, while the password is decoded. secrets.apply takes entries of this same
  // form, so they can be sent back unchanged.
  EXPECT_EQ(bj::serialize(reveal.at("entries")), R"([{"key":"logo","value":")" + b64(kPng) +
                                                     R"(","binary":true},{"key":"password","value":"hunter2-value",)"
                                                     R"("binary":false}])");
  EXPECT_EQ(text(reveal.at("resourceVersion")), resource_version(kubectl().get(a.name(), "secret db")));
  EXPECT_EQ(reveal.at("type"), "Opaque");
  EXPECT_EQ(
      bj::serialize(engine.error("secrets.reveal", object(a.name(), "nope"))),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to reveal Secret editor: failed to get secret nope: secrets \"nope\" not found"})");
}

TEST_F(ConfigStorage, SecretEditsDryRunFirstAndNeverEchoValues) {
  TestNamespace ns(kubectl(), "cfg-it-sec-edit");
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"db"},
      "type":"Opaque","data":{"password":")" +
                                      b64("old-value") + R"(","logo":")" + b64(kPng) + R"("}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns.name(), R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"cert"},
      "type":"kubernetes.io/tls","data":{"tls.crt":")" +
                                      b64("crt") + R"(","tls.key":")" + b64("key") + R"("}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());
  // Unlike the config map helper, `entries` is only the JSON array here; the member name is added
  // by the lambda.
  const auto apply = [&](const std::string& name, const std::string& version, const std::string& entries) {
    return object(ns.name(), name, R"("resourceVersion":")" + version + R"(","entries":)" + entries);
  };

  // The server's own check fails the dry run; the secret is untouched and
  // the value sent is in no error text.
  const auto cert_rv = resource_version(kubectl().get(ns.name(), "secret cert"));
  // The entries are the complete set, so sending "tls.crt" alone drops "tls.key". Kubernetes
  // requires both keys in a secret of type kubernetes.io/tls, so the server refuses the dry run.
  auto refused = engine.error(
      "secrets.apply", apply("cert", cert_rv, R"([{"key":"tls.crt","value":"sent-secret-value","binary":false}])"));
  const auto refused_text = text(refused.at("message"));
  EXPECT_EQ(refused_text.find("Failed to update Secret: Secret dry-run failed: Secret \"cert\" is invalid: "), 0u)
      << refused;
  EXPECT_EQ(refused_text.find("sent-secret-value"), std::string::npos) << refused;
  EXPECT_EQ(resource_version(kubectl().get(ns.name(), "secret cert")), cert_rv);

  auto rv = text(engine.result("secrets.reveal", object(ns.name(), "db")).at("resourceVersion"));
  const struct {
    std::string entries;
    std::string message;
  } local[] = {
      {R"([{"key":"x","value":"a"},{"key":"x","value":"b"}])", R"(Failed to update Secret: duplicate Secret key "x")"},
      {R"([{"key":"k","value":"abc","binary":true}])",
       R"(Failed to update Secret: value for key "k" is not valid base64)"},
      {R"([{"key":"a b","value":"x"}])",
       R"(Failed to update Secret: key "a b" must contain only letters, numbers, dots, dashes, and underscores)"},
      {R"([{"key":"k","value":")" + std::string(1048576, 'v') + R"("}])",
       "Failed to update Secret: Secret data exceeds the 1 MiB Kubernetes limit"},
  };
  // Entries are a list and not a map, so the same key can occur twice and needs a check of its
  // own. The last two cases leave out `binary` and are still refused for their key and their size,
  // not for the missing flag.
  for (const auto& c : local) {
    auto e = engine.error("secrets.apply", apply("db", rv, c.entries));
    EXPECT_EQ(bj::serialize(e), bj::serialize(bj::value{{"code", "K8S_CONNECTION_FAILED"}, {"message", c.message}}));
  }
  EXPECT_EQ(resource_version(kubectl().get(ns.name(), "secret db")), rv);

  // The real write: a new text value, the binary one sent back as revealed.
  auto written = engine.result("secrets.apply", apply("db", rv,
                                                      R"([{"key":"password","value":"new-value","binary":false},)"
                                                      R"({"key":"logo","value":")" +
                                                          b64(kPng) + R"(","binary":true}])"));
  auto after = kubectl().get(ns.name(), "secret db --show-managed-fields");
  // The whole reply is the new version, so no value that was sent comes back.
  EXPECT_EQ(bj::serialize(written), R"({"resourceVersion":")" + resource_version(after) + R"("})");
  // Both values are in base64 once: the text was encoded on the way to the server, while the
  // image, flagged as binary, was already encoded and must not be encoded again.
  EXPECT_EQ(bj::serialize(after.at("data")),
            R"({"logo":")" + b64(kPng) + R"(","password":")" + b64("new-value") + R"("})");
  // The type is not part of the params and has to survive the update.
  EXPECT_EQ(text(after.at("type")), "Opaque");
  EXPECT_TRUE(contains(managers(after), "lumavane/Update")) << bj::serialize(after.at("metadata"));

  for (const std::string& version : {rv, std::string()}) {
    // The empty list would clear the secret if it were accepted, so a version that slipped through
    // would also break the steps below.
    auto stale = engine.error("secrets.apply", apply("db", version, "[]"));
    EXPECT_EQ(text(stale.at("message")),
              "Failed to update Secret: Secret db was modified by another user; reload and try again");
    EXPECT_EQ(stale.at("code"), "K8S_CONFLICT");
  }

  // An empty list empties the secret.
  engine.result("secrets.apply", apply("db", resource_version(after), "[]"));
  EXPECT_FALSE(kubectl().get(ns.name(), "secret db").as_object().contains("data"));
  EXPECT_EQ(engine.error("secrets.apply", "null").at("code"), -32602);
  EXPECT_EQ(engine.error("secrets.apply", R"({"entries":{}})").at("code"), -32602);
}

TEST_F(ConfigStorage, RestrictedUserReadsConfigMapsButNoSecrets) {
  // This namespace is a given one that the restricted user has rights in, not one made for the
  // test. Hence the cfg-it- prefix on the object names and the deletion at the end.
  const auto ns = env().restricted_namespace();
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  // Set up as admin: the restricted user may neither change config maps nor touch secrets, as the
  // refusals below show.
  ASSERT_EQ(kubectl()
                .apply(ns, R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"cfg-it-visible"},
      "data":{"a":"1"}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply(ns, R"({"apiVersion":"v1","kind":"Secret","metadata":{"name":"cfg-it-hidden"},
      "data":{"a":"MQ=="}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_restricted());
  // The common end of several refusals, written as it looks in serialized JSON: quotes inside the
  // message carry a backslash, and the last quote and brace close the message and the error
  // object.
  const std::string in_ns = " in API group \\\"\\\" in the namespace \\\"" + ns + "\\\"\"}";

  EXPECT_TRUE(row_named(engine.result("configmaps.list", in_namespace(ns)), ns, "cfg-it-visible"));
  // Supplies a current version for the edit below, so that missing rights are the only thing wrong
  // with it.
  auto edit = engine.result("configmaps.editData", object(ns, "cfg-it-visible"));
  // A list of all namespaces is a request at cluster scope, which rights within one namespace do
  // not cover.
  EXPECT_EQ(bj::serialize(engine.error("configmaps.list", R"({"namespace":"all"})")),
            R"({"code":"K8S_FORBIDDEN","message":"Failed to list ConfigMaps: failed to list configmaps: )"
            R"(configmaps is forbidden: User \")" +
                user + R"(\" cannot list resource \"configmaps\" in API group \"\" at the cluster scope"})");
  // The engine's read is allowed, so the edit gets as far as the dry run. The server checks rights
  // for a dry run as for a real write, which is why the refusal already comes at that step.
  EXPECT_EQ(bj::serialize(engine.error(
                "configmaps.apply",
                object(ns, "cfg-it-visible",
                       R"("resourceVersion":")" + text(edit.at("resourceVersion")) + R"(","data":{"a":"2"})"))),
            R"({"code":"K8S_FORBIDDEN","message":"Failed to update ConfigMap: ConfigMap dry-run failed: )"
            R"(configmaps \"cfg-it-visible\" is forbidden: User \")" +
                user + R"(\" cannot update resource \"configmaps\")" + in_ns);

  // Both list forms are refused; only the full list's refusal is reported.
  EXPECT_EQ(bj::serialize(engine.error("secrets.list", in_namespace(ns))),
            R"({"code":"K8S_FORBIDDEN","message":"Failed to list Secrets: failed to list secrets: )"
            R"(secrets is forbidden: User \")" +
                user + R"(\" cannot list resource \"secrets\")" + in_ns);
  EXPECT_EQ(bj::serialize(engine.error("secrets.reveal", object(ns, "cfg-it-hidden"))),
            R"({"code":"K8S_FORBIDDEN","message":"Failed to reveal Secret editor: failed to get secret )"
            R"(cfg-it-hidden: secrets \"cfg-it-hidden\" is forbidden: User \")" +
                user + R"(\" cannot get resource \"secrets\")" + in_ns);
  auto yaml = engine.error("secrets.yaml", object(ns, "cfg-it-hidden"));
  EXPECT_EQ(yaml.at("code"), "K8S_FORBIDDEN");
  // Only the start of the message is compared; the rest of the refusal is covered in full by the
  // reveal case above.
  EXPECT_EQ(text(yaml.at("message"))
                .find("Failed to get Secret YAML: failed to get secret cfg-it-hidden: secrets "
                      "\"cfg-it-hidden\" is forbidden: User"),
            0u)
      << yaml;
  // Does not wait for the deletion to finish, and an object that is already gone is no error.
  kubectl()("delete configmap,secret -n " + ns + " cfg-it-visible cfg-it-hidden --ignore-not-found --wait=false");
}

}  // namespace
}  // namespace lumavane::config_it
