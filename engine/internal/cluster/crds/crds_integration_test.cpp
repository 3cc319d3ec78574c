// Custom resource methods through the real engine against the local test
// cluster. Each run makes definitions of its own in a group no other run
// uses, with instances in namespaces of its own, and deletes them at the end.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::workloads_it {
namespace {

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// Lower-case and short, so that it fits in group and namespace names.
std::string run_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000);
}

// kubectl create, not apply, so that no last-applied annotation joins the
// rows' maps.
Run kubectl_create(const std::string& ns, const std::string& manifest) {
  return test_cluster::patiently("printf '%s' " + shell_quote(manifest) + " | kubectl --kubeconfig " +
                                 shell_quote(env().kubeconfig_admin()) + " create -n " + shell_quote(ns) +
                                 " -f - 2>&1");
}

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.get_string()) : std::string(); }

// A definition whose instances keep any fields, status included (no status
// sub-resource), so a test can set their status directly.
std::string definition(const std::string& group, const std::string& plural, const std::string& kind,
                       const std::string& scope, const std::string& versions) {
  return R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition",)"
         R"("metadata":{"name":")" +
         plural + "." + group +
         R"(","labels":{"lumavane.test/suite":"crds"}},)"
         R"("spec":{"group":")" +
         group + R"(","scope":")" + scope + R"(","names":{"plural":")" + plural + R"(","singular":")" +
         plural.substr(0, plural.size() - 1) + R"(","kind":")" + kind + R"("},"versions":[)" + versions + "]}}";
}

std::string version(const std::string& name, bool served, bool storage) {
  return R"({"name":")" + name + R"(","served":)" + (served ? "true" : "false") + R"(,"storage":)" +
         (storage ? "true" : "false") +
         R"(,"schema":{"openAPIV3Schema":{"type":"object","x-kubernetes-preserve-unknown-fields":true}}})";
}

std::string instance(const std::string& api_version, const std::string& kind, const std::string& name,
                     const std::string& status) {
  return R"({"apiVersion":")" + api_version + R"(","kind":")" + kind + R"(","metadata":{"name":")" + name +
         R"(","labels":{"tier":"test"},"annotations":{"note":"kept"}},"status":)" + status + "}";
}

// Deletes the definitions (and so their instances) without waiting.
class Definitions {
 public:
  explicit Definitions(const Kubectl& kubectl) : kubectl_(kubectl) {}
  ~Definitions() {
    for (const auto& name : names_) kubectl_("delete crd " + shell_quote(name) + " --wait=false");
  }
  // Creates one and waits until the API server serves it.
  ::testing::AssertionResult create(const std::string& manifest, const std::string& name) {
    names_.push_back(name);
    auto applied = kubectl_create("default", manifest);
    if (applied.status != 0) return ::testing::AssertionFailure() << applied.out;
    auto established = kubectl_("wait --for=condition=Established --timeout=60s crd/" + shell_quote(name));
    if (established.status != 0) return ::testing::AssertionFailure() << established.out;
    return ::testing::AssertionSuccess();
  }

 private:
  const Kubectl& kubectl_;
  std::vector<std::string> names_;
};

// The rows with the members that depend on the clock removed, after checking
// that they are there.
std::string rows_without_times(const bj::value& list) {
  bj::array rows;
  for (const auto& row : list.at("items").as_array()) {
    const auto& o = row.as_object();
    EXPECT_FALSE(text(o.contains("age") ? o.at("age") : nullptr).empty()) << bj::serialize(o);
    EXPECT_FALSE(text(o.contains("creationTimestamp") ? o.at("creationTimestamp") : nullptr).empty())
        << bj::serialize(o);
    // Rebuilt member by member: erasing from a JSON object reorders it.
    bj::object kept;
    for (const auto& kv : o) {
      if (kv.key() != "age" && kv.key() != "creationTimestamp") kept[kv.key()] = kv.value();
    }
    rows.push_back(std::move(kept));
  }
  return bj::serialize(rows);
}

std::string instances_params(const std::string& group, const std::string& version, const std::string& resource,
                             const std::string& ns) {
  return bj::serialize(bj::object{{"group", group}, {"version", version}, {"resource", resource}, {"namespace", ns}});
}

class Crds : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(Crds, DefinitionsAndTheirInstances) {
  const auto suffix = run_suffix();
  const auto group = "it" + suffix + ".lumavane.test";
  const auto widgets = "widgets." + group;
  const auto gadgets = "gadgets." + group;
  Definitions definitions(kubectl());
  ASSERT_TRUE(definitions.create(definition(group, "widgets", "Widget", "Namespaced",
                                            version("v1alpha1", false, false) + "," + version("v1beta1", true, false) +
                                                "," + version("v1", true, true)),
                                 widgets));
  ASSERT_TRUE(
      definitions.create(definition(group, "gadgets", "Gadget", "Cluster", version("v1", true, true)), gadgets));

  TestNamespace ns_a(kubectl(), "crd-it-a-" + suffix);
  TestNamespace ns_b(kubectl(), "crd-it-b-" + suffix);
  const auto api_version = group + "/v1";
  struct Instance {
    std::string ns, kind, name, status;
  };
  const Instance instances[] = {
      {ns_a.name(), "Widget", "running", R"({"phase":"Running"})"},
      {ns_a.name(), "Widget", "ready",
       R"({"conditions":[{"type":"Synced","status":"False"},{"type":"Ready","status":"True"}]})"},
      {ns_b.name(), "Widget", "ailing", R"({"conditions":[{"type":"Ready","status":"False"}]})"},
      {"default", "Gadget", "solo", R"({"phase":"Active"})"},
  };
  for (const auto& i : instances) {
    auto created = kubectl_create(i.ns, instance(api_version, i.kind, i.name, i.status));
    ASSERT_EQ(created.status, 0) << created.out;
  }

  EngineSession engine(env().kubeconfig_admin());

  // The definitions, with their versions in spec order.
  auto list = engine.result("crds.list", "");
  ASSERT_TRUE(list.is_object()) << list;
  const auto& items = list.at("items").as_array();
  EXPECT_EQ(list.at("totalCount"), items.size());
  std::vector<std::string> names;
  for (const auto& row : items) names.push_back(text(row.at("name")));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << bj::serialize(list);
  bj::array ours;
  for (const auto& row : items) {
    if (text(row.at("group")) == group) ours.push_back(row);
  }
  EXPECT_EQ(rows_without_times(bj::object{{"items", ours}}),
            R"([{"name":")" + gadgets + R"(","group":")" + group +
                R"(","kind":"Gadget","plural":"gadgets","scope":"Cluster",)"
                R"("versions":[{"name":"v1","served":true,"storage":true}],)"
                R"("labels":{"lumavane.test/suite":"crds"}},)"
                R"({"name":")" +
                widgets + R"(","group":")" + group +
                R"(","kind":"Widget","plural":"widgets","scope":"Namespaced",)"
                R"("versions":[{"name":"v1alpha1","served":false,"storage":false},)"
                R"({"name":"v1beta1","served":true,"storage":false},{"name":"v1","served":true,"storage":true}],)"
                R"("labels":{"lumavane.test/suite":"crds"}}])");

  // The definition as stored: managedFields and status stay.
  auto yaml = text(engine.result("crds.yaml", R"({"name":")" + widgets + R"("})").at("yaml"));
  EXPECT_EQ(yaml.rfind("apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\nmetadata:\n", 0), 0u)
      << yaml;
  for (const char* part : {"\n  managedFields:\n", "\nstatus:\n", "\n  acceptedNames:\n", "type: Established"}) {
    EXPECT_NE(yaml.find(part), std::string::npos) << part << " in\n" << yaml;
  }
  auto missing = engine.error("crds.yaml", R"({"name":"nothing.)" + group + R"("})");
  EXPECT_EQ(missing.at("code"), "K8S_NOT_FOUND");
  EXPECT_EQ(text(missing.at("message"))
                .rfind("Failed to get CRD YAML: failed to get custom resource definition nothing." + group + ": ", 0),
            0u)
      << missing;

  // Instances across namespaces, sorted by namespace, then name.
  const std::string all_rows = R"([{"name":"ready","namespace":")" + ns_a.name() +
                               R"(","status":"Ready","labels":{"tier":"test"},"annotations":{"note":"kept"}},)"
                               R"({"name":"running","namespace":")" +
                               ns_a.name() +
                               R"(","status":"Running","labels":{"tier":"test"},"annotations":{"note":"kept"}},)"
                               R"({"name":"ailing","namespace":")" +
                               ns_b.name() + R"(","labels":{"tier":"test"},"annotations":{"note":"kept"}}])";
  for (const char* every : {"", "all"}) {
    auto rows = engine.result("crds.instances", instances_params(group, "v1", "widgets", every));
    EXPECT_EQ(rows.at("totalCount"), 3) << every;
    EXPECT_EQ(rows_without_times(rows), all_rows) << every;
  }
  // The instances are read through any served version.
  auto one = engine.result("crds.instances", instances_params(group, "v1beta1", "widgets", ns_b.name()));
  EXPECT_EQ(rows_without_times(one), R"([{"name":"ailing","namespace":")" + ns_b.name() +
                                         R"(","labels":{"tier":"test"},"annotations":{"note":"kept"}}])");
  EXPECT_EQ(one.at("totalCount"), 1);
  auto none = engine.result("crds.instances", instances_params(group, "v1", "widgets", "default"));
  EXPECT_EQ(bj::serialize(none), R"({"items":[],"totalCount":0})");

  // A cluster-scoped resource's rows have no namespace.
  auto solo = engine.result("crds.instances", instances_params(group, "v1", "gadgets", "all"));
  EXPECT_EQ(rows_without_times(solo),
            R"([{"name":"solo","status":"Active","labels":{"tier":"test"},"annotations":{"note":"kept"}}])");
}

TEST_F(Crds, InstanceListsThatFail) {
  const auto suffix = run_suffix();
  const auto group = "it" + suffix + ".lumavane.test";
  const auto things = "things." + group;
  Definitions definitions(kubectl());
  ASSERT_TRUE(definitions.create(definition(group, "things", "Thing", "Namespaced",
                                            version("v1alpha1", false, false) + "," + version("v1", true, true)),
                                 things));
  EngineSession engine(env().kubeconfig_admin());

  struct Case {
    const char* what;
    std::string params;
    std::string message;  // after "Failed to list custom resources: "
    const char* code = "K8S_CONNECTION_FAILED";
  };
  const std::string required = "group, version, and resource are required";
  const std::string not_served = "failed to list custom resources: the server could not find the requested resource";
  const Case cases[] = {
      {"no version", instances_params(group, "", "things", ""), required},
      {"no group", instances_params("", "v1", "things", ""), required},
      {"no resource", instances_params(group, "v1", "", ""), required},
      // The server's own 404.
      {"a version that is not served", instances_params(group, "v1alpha1", "things", ""), not_served, "K8S_NOT_FOUND"},
      {"a resource that is not served", instances_params(group, "v1", "others", ""), not_served, "K8S_NOT_FOUND"},
      // Params never change which path is called.
      {"a group with a slash", instances_params("apps/v1/namespaces/x", "v1", "things", ""),
       "failed to list custom resources: invalid API group \"apps/v1/namespaces/x\""},
      {"a version with a slash", instances_params(group, "v1/../../api", "things", ""),
       "failed to list custom resources: invalid API version \"v1/../../api\""},
      {"a dot-dot resource", instances_params(group, "v1", "..", ""),
       "failed to list custom resources: resource name may not be \"..\""},
      {"a resource with a slash", instances_params(group, "v1", "things/x", ""),
       "failed to list custom resources: resource name may not contain \"/\""},
      {"a dot-dot namespace", instances_params(group, "v1", "things", ".."),
       "failed to list custom resources: namespace may not be \"..\""},
  };
  for (const auto& c : cases) {
    auto e = engine.error("crds.instances", c.params);
    EXPECT_EQ(bj::serialize(e),
              bj::serialize(bj::object{{"code", c.code}, {"message", "Failed to list custom resources: " + c.message}}))
        << c.what;
  }

  // Strict params: a member of the wrong type is refused before any call.
  auto wrong = engine.error("crds.instances", R"({"group":1})");
  EXPECT_EQ(wrong.at("code"), -32602) << wrong;
}

}  // namespace
}  // namespace lumavane::workloads_it
