// The resources methods through the real engine against the local test
// cluster. Every test works in namespaces (and a definition group) of its
// own and removes them at the end.

#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// Yields text such as "4711-58203". It has only digits and a dash because it becomes part of
// namespace names and of an API group, and it keeps runs on the same cluster apart.
std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

// Any value that is not a string becomes "", so a wrong type shows up as a failed comparison
// instead of an exception.
std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

std::string params(bj::object o) { return bj::serialize(o); }

// extra_meta goes in while the metadata mapping is still open, so it must be indented by two
// spaces and end with a line break, like "  resourceVersion: \"12\"\n". With an empty ns the
// namespace line is left out. The text has no separator of its own, so callers can join several
// with "---\n".
std::string config_map(const std::string& name, const std::string& ns, const std::string& value,
                       const std::string& extra_meta = "") {
  std::string y = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " + name + "\n";
  if (!ns.empty()) y += "  namespace: " + ns + "\n";
  return y + extra_meta + "data:\n  key: " + value + "\n";
}

// extra holds the other request members, such as dryRun or namespace; a "yaml" in it would be
// overwritten.
bj::object apply_params(const std::string& yaml, bj::object extra = {}) {
  extra["yaml"] = yaml;
  return extra;
}

// An empty ns leaves the member out, but an empty name is sent as "", which the capabilities calls
// use to ask about a kind as a whole.
bj::object ref(const std::string& apiVersion, const std::string& kind, const std::string& resource,
               const std::string& name, const std::string& ns) {
  bj::object o{{"apiVersion", apiVersion}, {"kind", kind}, {"resource", resource}, {"name", name}};
  if (!ns.empty()) o["namespace"] = ns;
  return o;
}

// The code and message of an error as one text, for table comparisons.
std::string code_and_message(const bj::value& e) {
  // Anything but an object is returned as it is, so the failed comparison prints what came
  // instead.
  if (!e.is_object()) return bj::serialize(e);
  // The code is serialized, so a string keeps its quotes and a number has none: "K8S_NOT_FOUND"
  // Failed ... against -32602 kind is .... The tables thereby check the code's type too.
  return bj::serialize(e.at("code")) + " " + text(e.at("message"));
}

// Gives each test a kubectl with admin rights as a second witness: what the engine claims is
// checked against what the cluster holds.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    // Built here and not in a constructor, because the kubeconfig is only asked for after the
    // cluster requirement above.
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

// Takes one ConfigMap from "one" to "two" and then tries a stale write and a dry run on it. After
// each step kubectl reads the stored value, so the order of the steps matters.
TEST_F(Resources, ApplyCreatesThenUpdatesAndDryRunStoresNothing) {
  // Declared before the engine and so destroyed after it: the session is over by the time the
  // namespace helper goes.
  TestNamespace ns(kubectl(), "res-it-apply-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());

  // Without resource name and namespace in the manifest: the kind resolves,
  // the request's namespace is used.
  auto created = engine.result("resources.apply",
                               params(apply_params(config_map("settings", "", "one"), {{"namespace", ns.name()}})));
  // Stops here on any other answer, as the at() calls below need an object.
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(text(created.at("resource")), "configmaps");
  EXPECT_EQ(text(created.at("namespace")), ns.name());
  EXPECT_EQ(created.at("created"), true);
  EXPECT_EQ(created.at("dryRun"), false);
  // kubectl hides managedFields unless asked. This snapshot is also kept for later: its
  // resourceVersion is the stale one in the conflict step.
  auto live = kubectl().get(ns.name(), "configmap settings --show-managed-fields");
  ASSERT_TRUE(live.is_object());
  EXPECT_EQ(text(live.at("data").at("key")), "one");
  // Our field manager wrote it.
  EXPECT_NE(bj::serialize(live.at("metadata").at("managedFields")).find("\"lumavane\""), std::string::npos);

  // Again without resourceVersion: the live object is overwritten.
  auto updated = engine.result("resources.apply", params(apply_params(config_map("settings", ns.name(), "two"))));
  EXPECT_EQ(updated.at("created"), false);
  const auto yaml = text(updated.at("yaml"));
  EXPECT_NE(yaml.find("key: two"), std::string::npos) << yaml;
  // The engine drops these from the YAML although the live object has them, as the check after the
  // create showed.
  EXPECT_EQ(yaml.find("managedFields"), std::string::npos) << yaml;
  EXPECT_EQ(text(kubectl().get(ns.name(), "configmap settings").at("data").at("key")), "two");
  // Member order of the wire.
  bj::array keys;
  // A Boost.JSON object iterates in insertion order, so the keys come out as they stood in the
  // reply.
  for (const auto& kv : updated.as_object()) keys.push_back(bj::string(kv.key()));
  EXPECT_EQ(bj::serialize(keys), R"(["apiVersion","kind","resource","name","namespace","created","dryRun","yaml"])");

  // A stale resourceVersion is refused as a conflict, and nothing changes.
  const std::string stale = live.at("metadata").at("resourceVersion").as_string().c_str();
  // The version dates from when the value was "one". The update to "two" has moved the object on
  // since, so the server must refuse this write.
  auto conflict = engine.error(
      "resources.apply",
      params(apply_params(config_map("settings", ns.name(), "three", "  resourceVersion: \"" + stale + "\"\n"))));
  EXPECT_EQ(conflict.at("code"), "K8S_CONFLICT") << conflict;
  // rfind with position 0 matches at the start only, so 0 means "begins with"; the remainder of
  // the server's message is left open.
  EXPECT_EQ(
      text(conflict.at("message")).rfind("Failed to apply ConfigMap \"settings\": Operation cannot be fulfilled", 0),
      0u)
      << conflict;
  EXPECT_EQ(text(kubectl().get(ns.name(), "configmap settings").at("data").at("key")), "two");

  // A dry run answers as a create would and leaves nothing behind.
  auto dry =
      engine.result("resources.apply", params(apply_params(config_map("draft", ns.name(), "x"), {{"dryRun", true}})));
  EXPECT_EQ(dry.at("created"), true);
  EXPECT_EQ(dry.at("dryRun"), true);
  // Null is how this helper reports an object that does not exist.
  EXPECT_TRUE(kubectl().get(ns.name(), "configmap draft").is_null());
  auto dry_update = engine.result("resources.apply",
                                  params(apply_params(config_map("settings", ns.name(), "dry"), {{"dryRun", true}})));
  // A dry run over an existing object reports an update, and the stored value must still be "two",
  // not "dry".
  EXPECT_EQ(dry_update.at("created"), false);
  EXPECT_EQ(text(kubectl().get(ns.name(), "configmap settings").at("data").at("key")), "two");

  // Get keeps status (a namespace has one) and drops managedFields.
  auto got = engine.result("resources.get", params(ref("v1", "Namespace", "namespaces", ns.name(), "")));
  // A Namespace is itself cluster-scoped: its name travels in "name", and the answer has no
  // "namespace" member.
  EXPECT_EQ(got.as_object().contains("namespace"), false);
  const auto ns_yaml = text(got.at("yaml"));
  // The line break before "status:" shows that it is a top-level key and not nested in another
  // mapping.
  EXPECT_NE(ns_yaml.find("\nstatus:\n  phase: Active\n"), std::string::npos) << ns_yaml;
  EXPECT_EQ(ns_yaml.find("managedFields"), std::string::npos) << ns_yaml;
}

// A Secret's values leave the engine through the secret editor only: every
// other method that answers with the object shows "<redacted>" where
// secrets.yaml does, kubectl's last-applied copy (which holds the values in
// clear text) included.
TEST_F(Resources, SecretValuesLeaveOnlyThroughTheEditor) {
  TestNamespace ns(kubectl(), "res-it-secret-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  // The second text is the base64 form of the first. A Secret's data holds that form, so either
  // one in an answer would give the value away.
  const std::string value = "s3cr3t-value", encoded = "czNjcjN0LXZhbHVl";
  // stringData takes clear text, which the API server stores as base64 under data. The annotation
  // keeps the manifest as it was sent, so the live object holds both forms.
  const std::string manifest = "apiVersion: v1\nkind: Secret\nmetadata:\n  name: token\n  namespace: " + ns.name() +
                               "\nstringData:\n  password: " + value + "\n";
  // kubectl apply writes the last-applied annotation, with the values.
  auto applied = kubectl().apply(ns.name(), manifest);
  ASSERT_EQ(applied.status, 0) << applied.out;
  auto live = kubectl().get(ns.name(), "secret token");
  // A precondition: without the clear text in the live object, finding none in the engine's
  // answers would prove nothing about the annotation.
  ASSERT_NE(bj::serialize(live).find(value), std::string::npos) << "kubectl did not keep the last-applied copy";

  // Searches the complete serialized answer, so a value is found in whatever member it turns up.
  auto leaks = [&](const bj::value& answer) {
    const auto s = bj::serialize(answer);
    return s.find(value) != std::string::npos || s.find(encoded) != std::string::npos;
  };
  const bj::object secret_ref{{"namespace", ns.name()}, {"name", "token"}};
  struct Ask {
    const char* method;
    std::string params;
    bool last_applied;  // the answer's object still carries kubectl's annotation
  };
  // The engine's own apply replaces the annotations with the manifest's, so it
  // comes last.
  const Ask asks[] = {
      {"resources.get", params(ref("v1", "Secret", "secrets", "token", ns.name())), true},
      {"secrets.yaml", params(secret_ref), true},
      {"secrets.list", params({{"namespace", ns.name()}}), false},
      {"resources.apply", params(apply_params(manifest, {{"dryRun", true}})), false},
      {"resources.apply", params(apply_params(manifest)), false},
  };
  // Every answer goes through the leak check; the redaction marks are looked for only in those
  // with a "yaml" member.
  for (const auto& ask : asks) {
    auto answer = engine.result(ask.method, ask.params);
    ASSERT_TRUE(answer.is_object()) << ask.method;
    EXPECT_FALSE(leaks(answer)) << ask.method << " " << ask.params << ": " << answer;
    if (const auto* yaml = answer.as_object().if_contains("yaml")) {
      const auto y = text(*yaml);
      // Expected for the applies as well, although their manifest names the password under
      // stringData.
      EXPECT_NE(y.find("password: <redacted>"), std::string::npos) << ask.method << ": " << y;
      if (ask.last_applied) {
        EXPECT_NE(y.find("kubectl.kubernetes.io/last-applied-configuration: <redacted>"), std::string::npos)
            << ask.method << ": " << y;
      }
    }
  }
  // The write itself went through with the values.
  EXPECT_EQ(text(kubectl().get(ns.name(), "secret token").at("data").at("password")), encoded);
  // The editor's view is the one that reveals them.
  EXPECT_TRUE(leaks(engine.result("secrets.reveal", params(secret_ref))));
}

// kubectl applies every document of a stream; the method applies one object,
// so a stream of several is refused whole, with their number, and nothing of
// it reaches the cluster.
TEST_F(Resources, ApplyRefusesSeveralDocumentsAndWritesNone) {
  TestNamespace ns(kubectl(), "res-it-multi-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  // Both documents are valid alone, so the refusal can only come from their number.
  const std::string stream = config_map("md-a", ns.name(), "one") + "---\n" + config_map("md-b", ns.name(), "two");
  // The dry run goes first, then the real apply; both must be refused with the same text.
  for (bool dry : {true, false}) {
    auto refused = engine.error("resources.apply", params(apply_params(stream, {{"dryRun", dry}})));
    EXPECT_EQ(code_and_message(refused), "-32602 the manifest holds 2 documents; apply one object at a time");
  }
  // Has to come before kubectl applies the same stream below, which creates both objects. Finding
  // md-a absent shows that the first document was not written before the second was noticed.
  for (const char* name : {"md-a", "md-b"}) {
    EXPECT_TRUE(kubectl().get(ns.name(), std::string("configmap ") + name).is_null()) << name;
  }
  // kubectl's answer for the same text: it applies both objects.
  auto by_kubectl = kubectl().apply(ns.name(), stream);
  ASSERT_EQ(by_kubectl.status, 0) << by_kubectl.out;
  for (const char* name : {"md-a", "md-b"}) {
    EXPECT_FALSE(kubectl().get(ns.name(), std::string("configmap ") + name).is_null()) << name;
  }
  // Separators around a single document are still one object.
  auto single =
      engine.result("resources.apply", params(apply_params("---\n" + config_map("md-c", ns.name(), "x") + "---\n")));
  // The empty document after the last separator is not counted, otherwise this would be refused as
  // two.
  EXPECT_EQ(text(single.at("name")), "md-c");
}

// Each case breaks one rule between the manifest, the request and the kind's scope, and expects
// the exact code and message.
TEST_F(Resources, ManifestAndReferenceMustAgree) {
  TestNamespace ns(kubectl(), "res-it-check-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  // Ends inside metadata, so a case can add a namespace line before spec follows.
  const std::string deployment = "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n";
  const std::string spec =
      "spec:\n  selector:\n    matchLabels: {app: web}\n  template:\n    metadata:\n      labels: {app: web}\n"
      "    spec:\n      containers:\n      - {name: app, image: nginx}\n";
  struct Case {
    const char* what;
    bj::object params;
    std::string error;
  };
  // Nearly all of these are bad requests with -32602. The unknown kind is the exception: it fails
  // when the kind is resolved against the server, so it carries a K8S code and the "Failed to
  // apply" prefix. The namespaces team-a and team-b are not created by this test, and the mismatch
  // is reported all the same.
  const Case cases[] = {
      {"namespace mismatch", apply_params(deployment + "  namespace: team-b\n" + spec, {{"namespace", "team-a"}}),
       R"(-32602 manifest namespace "team-b" does not match ref namespace "team-a")"},
      {"name mismatch", apply_params(deployment + spec, {{"name", "api"}, {"namespace", ns.name()}}),
       R"(-32602 manifest name "web" does not match ref name "api")"},
      {"namespaced kind without any namespace", apply_params(deployment + spec),
       R"(-32602 metadata.namespace is required for namespaced resource "Deployment")"},
      {"cluster-scoped kind with a namespace",
       apply_params("apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: x\n",
                    {{"namespace", ns.name()}}),
       R"(-32602 resource "ClusterRole" is cluster-scoped and cannot use namespace ")" + ns.name() + "\""},
      {"two slashes", apply_params("apiVersion: a/b/c\nkind: X\nmetadata: {name: x}\n"),
       R"(-32602 invalid apiVersion "a/b/c": unexpected GroupVersion string: a/b/c)"},
      {"a list", apply_params("- a\n"), "-32602 invalid YAML: cannot read a sequence as a mapping"},
      {"no kind", apply_params("apiVersion: v1\nmetadata: {name: x}\n"), "-32602 kind is required in the manifest"},
      {"unknown kind", apply_params("apiVersion: v1\nkind: Nothing\nmetadata: {name: x}\n"),
       R"("K8S_CONNECTION_FAILED" Failed to apply Nothing "x": unable to resolve kind v1 Nothing: )"
       R"(no matches for kind "Nothing" in version "v1")"},
  };
  // One engine takes all the cases, so a refused manifest must not disturb the next.
  for (const auto& c : cases) {
    EXPECT_EQ(code_and_message(engine.error("resources.apply", params(c.params))), c.error) << c.what;
  }
  // A cluster-scoped manifest's own namespace is dropped (dry run: nothing stays).
  auto role = engine.result(
      "resources.apply",
      params(apply_params("apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: res-it-" +
                              run_suffix() + "\n  namespace: somewhere\nrules: []\n",
                          {{"dryRun", true}})));
  EXPECT_EQ(text(role.at("resource")), "clusterroles");
  // A namespace in the request is an error for this kind, as the table shows, while one inside the
  // manifest is removed without complaint, from the result and from its YAML.
  EXPECT_FALSE(role.as_object().contains("namespace")) << role;
  EXPECT_EQ(text(role.at("yaml")).find("namespace:"), std::string::npos) << role;
}

// One engine session spans the whole test: it first fails to resolve the kind, then has to find it
// without a restart. A new session would hide discovery data that is never read again.
TEST_F(Resources, ACustomResourceInstalledWhileTheEngineRuns) {
  const auto suffix = run_suffix();
  // The run's suffix is part of the group, so definitions from parallel runs do not collide in the
  // cluster, where they are shared by all namespaces.
  const auto group = "res" + suffix + ".lumavane.test";
  TestNamespace ns(kubectl(), "res-it-crd-" + suffix);
  EngineSession engine(env().kubeconfig_admin());
  // Discovery is read and kept before the definition exists.
  auto before = engine.error("resources.apply",
                             params(apply_params("apiVersion: " + group + "/v1\nkind: Gizmo\nmetadata: {name: g}\n",
                                                 {{"namespace", ns.name()}})));
  // Establishes that the kind is unknown at first, so the later success must come from a new look
  // at the server.
  EXPECT_NE(text(before.at("message")).find("unable to resolve kind"), std::string::npos) << before;

  // A definition must be named plural.group, hence "gizmos." before the group. The schema declares
  // no fields, so without x-kubernetes-preserve-unknown-fields the server would prune spec.size,
  // and the "size: 3" check below would fail.
  const std::string crd = R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",)"
                          R"("metadata":{"name":"gizmos.)" +
                          group + R"("},"spec":{"group":")" + group +
                          R"(","scope":"Namespaced","names":{"plural":"gizmos","singular":"gizmo","kind":"Gizmo"},)"
                          R"("versions":[{"name":"v1","served":true,"storage":true,"schema":{"openAPIV3Schema":)"
                          R"({"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})";
  auto created = kubectl().apply("default", crd);
  ASSERT_EQ(created.status, 0) << created.out;
  // The definition is cluster-scoped, so it does not go away with the test namespace. A destructor
  // removes it even when an ASSERT leaves the test early, and --wait=false keeps it from blocking
  // on the deletion.
  struct Cleanup {
    Kubectl& k;
    std::string name;
    ~Cleanup() { k("delete crd " + shell_quote(name) + " --wait=false"); }
  } cleanup{kubectl(), "gizmos." + group};
  auto established = kubectl()("wait --for=condition=Established --timeout=60s crd/gizmos." + group);
  ASSERT_EQ(established.status, 0) << established.out;
  // The API server may serve the definition a moment after Established.
  bj::value applied;
  // Uses call() because an error reply is expected here for a while and means another try. The
  // loop ends at the first success, which matters for "created" below: a second successful apply
  // would report false.
  ASSERT_TRUE(eventually([&] {
    auto reply = engine.call("resources.apply", params(apply_params("apiVersion: " + group +
                                                                        "/v1\nkind: Gizmo\nmetadata: {name: g}\n"
                                                                        "spec: {size: 3}\n",
                                                                    {{"namespace", ns.name()}})));
    if (!reply.contains("result")) return false;
    applied = reply.at("result");
    return true;
  }));
  EXPECT_EQ(text(applied.at("resource")), "gizmos");
  EXPECT_EQ(text(applied.at("namespace")), ns.name());
  EXPECT_EQ(applied.at("created"), true);

  auto got = engine.result("resources.get", params(ref(group + "/v1", "Gizmo", "gizmos", "g", ns.name())));
  EXPECT_NE(text(got.at("yaml")).find("size: 3"), std::string::npos) << got;
  auto caps = engine.result("resources.capabilities", params(ref(group + "/v1", "Gizmo", "gizmos", "g", ns.name())));
  // Compared as complete text, so this also checks that no "reasons" member is present when
  // everything is allowed.
  EXPECT_EQ(bj::serialize(caps), R"({"get":true,"create":true,"update":true,"delete":true})");
  EXPECT_EQ(engine.result("resources.delete", params(ref(group + "/v1", "Gizmo", "gizmos", "g", ns.name()))),
            (bj::object{{"deleted", true}}));
  // Asks with the group in the resource name, so no other group's gizmos can be meant.
  EXPECT_TRUE(kubectl().get(ns.name(), "gizmos." + group + " g").is_null());
}

TEST_F(Resources, DeleteReportsOnlyWhatReallyHappened) {
  TestNamespace ns(kubectl(), "res-it-delete-" + run_suffix());
  EngineSession engine(env().kubeconfig_admin());
  // Made through kubectl, so the test does not depend on the engine's own apply.
  auto made = kubectl().apply(ns.name(), config_map("doomed", ns.name(), "x"));
  ASSERT_EQ(made.status, 0) << made.out;

  struct Case {
    const char* what;
    bj::object ref;
    std::string error;  // "" for {deleted: true}
  };
  // The order counts. The four refused cases come first and need the object to be there, then it
  // is deleted, then deleted again. An object already gone counts as deleted, yet an unknown
  // plural is K8S_NOT_FOUND: a 404 for the resource itself must not pass for a finished delete.
  const Case cases[] = {
      {"namespaced kind without namespace", ref("v1", "ConfigMap", "configmaps", "doomed", ""),
       R"(-32602 namespace is required for namespaced resource "ConfigMap")"},
      {"a plural the server does not serve", ref("v1", "ConfigMap", "configmapz", "doomed", ns.name()),
       R"("K8S_NOT_FOUND" Failed to delete ConfigMap "doomed": the server could not find the requested resource)"},
      {"a cluster-scoped kind with a namespace",
       ref("rbac.authorization.k8s.io/v1", "ClusterRole", "clusterroles", "nothing", ns.name()),
       R"(-32602 resource "ClusterRole" is cluster-scoped and cannot use namespace ")" + ns.name() + "\""},
      {"a kind the resource does not serve", ref("v1", "UPPER_Name", "configmaps", "doomed", ns.name()),
       R"(-32602 kind "UPPER_Name" does not match resource "configmaps", which serves kind "ConfigMap")"},
      {"the object", ref("v1", "ConfigMap", "configmaps", "doomed", ns.name()), ""},
      {"the object again, already gone", ref("v1", "ConfigMap", "configmaps", "doomed", ns.name()), ""},
  };
  for (const auto& c : cases) {
    // call() returns the reply whether it holds a result or an error, so one loop serves both
    // sorts of case.
    auto reply = engine.call("resources.delete", params(c.ref));
    if (c.error.empty()) {
      EXPECT_EQ(bj::serialize(reply.at("result")), R"({"deleted":true})") << c.what;
    } else {
      // Ends the test on an unexpected success, since at("error") below would throw.
      ASSERT_TRUE(reply.contains("error")) << c.what << ": " << bj::serialize(reply);
      EXPECT_EQ(code_and_message(reply.at("error")), c.error) << c.what;
    }
    // Chosen by the label's text, so renaming that case would silently skip this check. The
    // repeated delete matches neither branch.
    if (std::string(c.what) == "the object") {
      EXPECT_TRUE(kubectl().get(ns.name(), "configmap doomed").is_null());
    } else if (!c.error.empty()) {
      // A refused or misdirected delete leaves the object.
      EXPECT_TRUE(kubectl().get(ns.name(), "configmap doomed").is_object()) << c.what;
    }
  }
}

// Asks the same questions as admin, as a restricted user and with an unknown token, and checks
// that each refusal gets its own code.
TEST_F(Resources, ErrorKindsAndCapabilitiesByIdentity) {
  // This namespace belongs to the environment and not to the test. The calls only read, ask for
  // capabilities or apply as a dry run, so nothing is left in it.
  const auto restricted_ns = env().restricted_namespace();
  EngineSession admin(env().kubeconfig_admin());
  auto missing = admin.error("resources.get", params(ref("v1", "ConfigMap", "configmaps", "missing", restricted_ns)));
  EXPECT_EQ(code_and_message(missing),
            R"("K8S_NOT_FOUND" Failed to get ConfigMap "missing": configmaps "missing" not found)");
  // A namespaced kind read at cluster scope is not found, not a success.
  auto unscoped = admin.error("resources.get", params(ref("v1", "ConfigMap", "configmaps", "missing", "")));
  EXPECT_EQ(unscoped.at("code"), "K8S_NOT_FOUND") << unscoped;
  auto everything =
      admin.result("resources.capabilities", params(ref("v1", "ConfigMap", "configmaps", "", restricted_ns)));
  // The name was sent empty, so this answer is about ConfigMaps in the namespace and not about one
  // object.
  EXPECT_EQ(bj::serialize(everything), R"({"get":true,"create":true,"update":true,"delete":true})");

  EngineSession restricted(env().kubeconfig_restricted());
  auto reads = restricted.result("resources.capabilities",
                                 params(ref("v1", "ConfigMap", "configmaps", "settings", restricted_ns)));
  // The restricted user may read ConfigMaps here but not write them; each verb is answered
  // separately.
  EXPECT_EQ(reads.at("get"), true) << reads;
  EXPECT_EQ(reads.at("create"), false) << reads;
  EXPECT_EQ(reads.at("update"), false) << reads;
  EXPECT_EQ(reads.at("delete"), false) << reads;
  // Reasons are optional, but if there are some, an allowed verb must not be among them.
  if (const auto* reasons = reads.as_object().if_contains("reasons")) {
    EXPECT_FALSE(reasons->as_object().contains("get")) << reads;
  }
  auto secrets = restricted.result("resources.capabilities", params(ref("v1", "Secret", "secrets", "", restricted_ns)));
  // Same user and namespace as above with another resource: the answer has to depend on the
  // resource too.
  EXPECT_EQ(secrets.at("get"), false) << secrets;

  auto forbidden = restricted.error(
      "resources.apply", params(apply_params(config_map("not-allowed", restricted_ns, "x"), {{"dryRun", true}})));
  // The API server checks rights for a dry run as well, so this shows the refusal without any risk
  // of a write.
  EXPECT_EQ(forbidden.at("code"), "K8S_FORBIDDEN") << forbidden;
  EXPECT_EQ(text(forbidden.at("message")).rfind("Failed to apply ConfigMap \"not-allowed\": ", 0), 0u) << forbidden;

  // A token the server does not know.
  const auto dir = std::filesystem::temp_directory_path() / ("res-it-" + run_suffix());
  std::filesystem::create_directories(dir);
  const auto bad = (dir / "bad-token.kubeconfig").string();
  {
    // Server and certificate authority are the real ones, so the connection itself works and the
    // token is all that is wrong; otherwise a connection failure could be reported instead. The
    // stream is a temporary that closes at the end of the statement, so the file is complete
    // before the engine reads it.
    std::ofstream(bad) << "apiVersion: v1\nkind: Config\nclusters:\n- name: c\n  cluster:\n    server: "
                       << env().server() << "\n    certificate-authority: " << env().ca_file()
                       << "\nusers:\n- name: u\n  user:\n    token: not-a-known-token\ncontexts:\n- name: bad\n"
                       << "  context: {cluster: c, user: u}\ncurrent-context: bad\n";
  }
  {
    // The inner block ends this session before the directory with its kubeconfig is removed.
    EngineSession stranger(bad);
    auto unauthorized = stranger.error("resources.get", params(ref("v1", "ConfigMap", "configmaps", "x", "default")));
    EXPECT_EQ(unauthorized.at("code"), "K8S_UNAUTHORIZED") << unauthorized;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lumavane::workloads_it
