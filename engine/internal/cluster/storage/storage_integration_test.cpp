// Persistent volume and storage class methods through the real engine
// against the local test cluster. Both kinds are cluster-wide, so every
// object here has a name of this process's own and is removed at the end.

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::storage_it {
namespace {

using workloads_it::EngineSession;
using workloads_it::Kubectl;
using workloads_it::shell_quote;
namespace bj = boost::json;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string unique(const std::string& base) { return base + "-" + std::to_string(::getpid()); }

// Deletes cluster-scoped objects of one kind when the test ends.
class Cleanup {
 public:
  Cleanup(const Kubectl& kubectl, std::string kind, std::vector<std::string> names)
      : kubectl_(kubectl), kind_(std::move(kind)), names_(std::move(names)) {
    remove();
  }
  ~Cleanup() { remove(); }

 private:
  void remove() const {
    for (const auto& n : names_)
      kubectl_("delete " + kind_ + " " + shell_quote(n) + " --ignore-not-found --wait=false");
  }
  const Kubectl& kubectl_;
  std::string kind_;
  std::vector<std::string> names_;
};

std::vector<std::string> names_of(const bj::value& list) {
  std::vector<std::string> names;
  for (const auto& row : list.at("items").as_array()) names.emplace_back(row.at("name").as_string());
  return names;
}

const bj::object* row_named(const bj::value& list, const std::string& name) {
  for (const auto& row : list.at("items").as_array()) {
    if (row.at("name").as_string() == name) return &row.as_object();
  }
  return nullptr;
}

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    LUMAVANE_REQUIRE_CLUSTER();
    kubectl_ = std::make_unique<Kubectl>(env().kubeconfig_admin());
  }
  Kubectl& kubectl() { return *kubectl_; }
  std::unique_ptr<Kubectl> kubectl_;
};

TEST_F(Storage, PersistentVolumesListedByNameAndShownAsYaml) {
  // Created in the reverse of name order.
  const auto bound = unique("st-it-pv-b");
  const auto plain = unique("st-it-pv-a");
  Cleanup cleanup(kubectl(), "persistentvolume", {bound, plain});
  ASSERT_EQ(kubectl()
                .apply("default", R"({"apiVersion":"v1","kind":"PersistentVolume","metadata":{"name":")" + bound +
                                      R"(","labels":{"test":"storage-it"}},"spec":{"capacity":{"storage":"10Gi"},
            "accessModes":["ReadWriteOnce","ReadOnlyMany"],"persistentVolumeReclaimPolicy":"Delete",
            "storageClassName":"st-it-none","volumeMode":"Block","hostPath":{"path":"/tmp/st-it"},
            "claimRef":{"namespace":"shop","name":"data"}}})")
                .status,
            0);
  ASSERT_EQ(kubectl()
                .apply("default", R"({"apiVersion":"v1","kind":"PersistentVolume","metadata":{"name":")" + plain +
                                      R"("},"spec":{"capacity":{"storage":"1536Mi"},"accessModes":["ReadWriteOnce"],
            "hostPath":{"path":"/tmp/st-it"}}})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  // The current context, whatever the params say.
  for (const char* params : {"", "null", R"({"namespace":"kube-system"})", "[1]"}) {
    auto list = engine.result("persistentvolumes.list", params);
    ASSERT_TRUE(list.is_object()) << params;
    auto names = names_of(list);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << params;
    EXPECT_EQ(list.at("totalCount"), names.size()) << params;
    ASSERT_TRUE(row_named(list, bound) && row_named(list, plain)) << bj::serialize(list);

    const auto& b = *row_named(list, bound);
    EXPECT_EQ(b.at("capacity"), "10Gi");
    EXPECT_EQ(b.at("accessModes"), (bj::array{"ReadWriteOnce", "ReadOnlyMany"}));
    EXPECT_EQ(b.at("reclaimPolicy"), "Delete");
    EXPECT_EQ(b.at("claim"), "shop/data");
    EXPECT_EQ(b.at("storageClass"), "st-it-none");
    EXPECT_EQ(b.at("volumeMode"), "Block");
    EXPECT_EQ(b.at("labels"), (bj::object{{"test", "storage-it"}}));
    EXPECT_FALSE(b.at("creationTimestamp").as_string().empty());

    // The API server defaults the policy and the mode of the other one.
    const auto& p = *row_named(list, plain);
    EXPECT_EQ(p.at("capacity"), "1536Mi");
    EXPECT_EQ(p.at("reclaimPolicy"), "Retain");
    EXPECT_EQ(p.at("volumeMode"), "Filesystem");
    EXPECT_FALSE(p.contains("claim")) << bj::serialize(p);
    EXPECT_FALSE(p.contains("storageClass")) << bj::serialize(p);
  }

  auto yaml = engine.result("persistentvolumes.yaml", R"({"name":")" + bound + R"("})");
  const std::string text(yaml.at("yaml").as_string());
  EXPECT_NE(text.find("kind: PersistentVolume\n"), std::string::npos) << text;
  EXPECT_NE(text.find("apiVersion: v1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("name: " + bound + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("status:"), std::string::npos) << text;
  EXPECT_EQ(text.find("managedFields"), std::string::npos) << text;

  const auto gone = unique("st-it-pv-gone");
  EXPECT_EQ(
      bj::serialize(engine.error("persistentvolumes.yaml", R"({"name":")" + gone + R"("})")),
      R"({"code":"K8S_NOT_FOUND","message":"Failed to get PersistentVolume YAML: failed to get persistent volume )" +
          gone + R"(: persistentvolumes \")" + gone + R"(\" not found"})");
  auto no_params = engine.error("persistentvolumes.yaml", "");
  EXPECT_EQ(no_params.at("code"), -32602);
  EXPECT_EQ(no_params.at("message").as_string().find("Invalid params: "), 0u) << no_params;
}

TEST_F(Storage, StorageClassesListedByNameAndShownAsYaml) {
  const auto tuned = unique("st-it-sc-b");
  const auto plain = unique("st-it-sc-a");
  Cleanup cleanup(kubectl(), "storageclass", {tuned, plain});
  // "True" is not "true": the class does not become the cluster's default
  // (for other tests' claims either).
  ASSERT_EQ(
      kubectl()
          .apply("default", R"({"apiVersion":"storage.k8s.io/v1","kind":"StorageClass","metadata":{"name":")" + tuned +
                                R"(","annotations":{"storageclass.kubernetes.io/is-default-class":"True"}},
            "provisioner":"example.com/st-it","reclaimPolicy":"Retain","volumeBindingMode":"WaitForFirstConsumer",
            "allowVolumeExpansion":true})")
          .status,
      0);
  ASSERT_EQ(kubectl()
                .apply("default", R"({"apiVersion":"storage.k8s.io/v1","kind":"StorageClass","metadata":{"name":")" +
                                      plain + R"("},"provisioner":"example.com/st-it"})")
                .status,
            0);
  EngineSession engine(env().kubeconfig_admin());

  auto list = engine.result("storageclasses.list", "");
  ASSERT_TRUE(list.is_object());
  auto names = names_of(list);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(list.at("totalCount"), names.size());
  ASSERT_TRUE(row_named(list, tuned) && row_named(list, plain)) << bj::serialize(list);

  const auto& t = *row_named(list, tuned);
  EXPECT_EQ(t.at("provisioner"), "example.com/st-it");
  EXPECT_EQ(t.at("reclaimPolicy"), "Retain");
  EXPECT_EQ(t.at("volumeBindingMode"), "WaitForFirstConsumer");
  EXPECT_EQ(t.at("allowVolumeExpansion"), true);
  EXPECT_EQ(t.at("default"), false);
  const auto& p = *row_named(list, plain);
  EXPECT_EQ(p.at("reclaimPolicy"), "Delete");
  EXPECT_EQ(p.at("volumeBindingMode"), "Immediate");
  EXPECT_EQ(p.at("allowVolumeExpansion"), false);

  auto yaml = engine.result("storageclasses.yaml", R"({"contextName":"","name":")" + tuned + R"("})");
  const std::string text(yaml.at("yaml").as_string());
  EXPECT_NE(text.find("kind: StorageClass\n"), std::string::npos) << text;
  EXPECT_NE(text.find("apiVersion: storage.k8s.io/v1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("managedFields"), std::string::npos) << text;

  auto no_params = engine.error("storageclasses.yaml", "");
  EXPECT_EQ(no_params.at("code"), -32602);
  EXPECT_EQ(no_params.at("message").as_string().find("Invalid params: "), 0u) << no_params;
  auto unnamed = engine.error("storageclasses.yaml", "null");
  EXPECT_EQ(bj::serialize(unnamed), R"({"code":-32602,"message":"name is required"})");
}

TEST_F(Storage, RefusedListsAnswerTheForbiddenCode) {
  EngineSession engine(env().kubeconfig_restricted());
  const std::string user = env().value("LUMAVANE_RESTRICTED_USER");
  EXPECT_EQ(bj::serialize(engine.error("persistentvolumes.list", "")),
            R"({"code":"K8S_FORBIDDEN","message":"Failed to list PersistentVolumes: failed to list persistent )"
            R"(volumes: persistentvolumes is forbidden: User \")" +
                user + R"(\" cannot list resource \"persistentvolumes\" in API group \"\" at the cluster scope"})");
  auto classes = engine.error("storageclasses.list", "");
  EXPECT_EQ(classes.at("code"), "K8S_FORBIDDEN");
  EXPECT_EQ(classes.at("message").as_string().find("Failed to list StorageClasses: failed to list storage classes: "),
            0u)
      << classes;
}

}  // namespace
}  // namespace lumavane::storage_it
