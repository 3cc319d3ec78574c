// "networking.counts" of the kinds that belong to no namespace, held against
// the server's own lists. It runs alone: the tests beside it make and delete
// cluster roles, storage classes and CRDs, so no second reading would equal
// a figure of theirs.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "testing/engine_session.hpp"

namespace lumavane::networking_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

// How many objects the server lists of `resource`.
std::int64_t listed(const Kubectl& kubectl, const std::string& resource) {
  auto r = kubectl("get " + resource + " -o json");
  EXPECT_EQ(r.status, 0) << r.out;
  boost::system::error_code ec;
  auto list = bj::parse(r.out, ec);
  if (ec || !list.is_object()) return -1;
  return static_cast<std::int64_t>(list.at("items").as_array().size());
}

TEST(NetworkingCountsSerial, KindsOfNoNamespaceCountTheWholeClusterWhateverTheNamespace) {
  LUMAVANE_REQUIRE_CLUSTER();
  Kubectl kubectl(env().kubeconfig_admin());
  TestNamespace ns(kubectl, "net-it-cluster-counts");
  EngineSession engine(env().kubeconfig_admin());
  const struct {
    const char* member;
    const char* resource;
  } kinds[] = {
      {"clusterRoles", "clusterroles"},           {"clusterRoleBindings", "clusterrolebindings"},
      {"persistentVolumes", "persistentvolumes"}, {"storageClasses", "storageclasses"},
      {"crds", "customresourcedefinitions"},
  };
  const auto in_one = engine.result("networking.counts", R"({"namespace":")" + ns.name() + R"("})");
  const auto in_all = engine.result("networking.counts", R"({"namespace":"all"})");
  for (const auto& kind : kinds) {
    const auto want = listed(kubectl, kind.resource);
    EXPECT_EQ(in_one.at(kind.member), want) << kind.member;
    EXPECT_EQ(in_all.at(kind.member), want) << kind.member;
  }
  EXPECT_GT(in_all.at("clusterRoles").as_int64(), 10);
}

}  // namespace
}  // namespace lumavane::networking_it
