// "cilium.list" and "networking.observability" through the real engine
// against the local test cluster. The Cilium definitions are minimal ones of
// the test's own, and the agent pod, relay Service and DaemonSet that give
// Cilium away are cluster-wide evidence, so these tests run one at a time
// and remove what they made.

#include <unistd.h>
#include <algorithm>
#include <map>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/admin_cluster_test.hpp"
#include "testing/engine_session.hpp"

namespace lumavane::networking_it {
namespace {

using namespace workloads_it;

const test_cluster::ClusterEnv& env() { return test_cluster::ClusterEnv::get(); }

std::string text(const bj::value& v) { return v.is_string() ? std::string(v.as_string()) : std::string(); }

std::string crd(const char* plural, const char* kind) {
  return R"({"apiVersion":"apiextensions.k8s.io/v1","kind":"CustomResourceDefinition","metadata":{"name":")" +
         std::string(plural) + R"(.cilium.io"},"spec":{"group":"cilium.io","scope":"Namespaced","names":{"plural":")" +
         plural + R"(","kind":")" + kind +
         R"("},"versions":[{"name":"v2","served":true,"storage":true,"schema":{"openAPIV3Schema":)"
         R"({"type":"object","x-kubernetes-preserve-unknown-fields":true}}}]}})";
}

class CiliumAndObservability : public AdminClusterTest {
 protected:
  void SetUp() override {
    AdminClusterTest::SetUp();
    if (!kubectl_) return;
    remove_cluster_objects();
  }
  void TearDown() override {
    if (kubectl_) remove_cluster_objects();
  }
  void remove_cluster_objects() {
    kubectl()("delete crd ciliumnetworkpolicies.cilium.io ciliumendpoints.cilium.io --ignore-not-found --wait=true");
    kubectl()("-n kube-system delete service hubble-relay --ignore-not-found");
    kubectl()("-n kube-system delete pod cilium-it-agent --ignore-not-found --grace-period=0 --force");
  }
};

TEST_F(CiliumAndObservability, CiliumResourcesAndStatus) {
  TestNamespace ns(kubectl(), "cilium-it");
  EngineSession engine(env().kubeconfig_admin());
  const std::string params = R"({"namespace":")" + ns.name() + R"("})";

  EXPECT_EQ(bj::serialize(engine.result("cilium.list", params)),
            R"({"policies":[],"endpoints":[],"status":{"installed":false,"networkPolicyCount":0,"endpointCount":0,)"
            R"("hubbleAvailable":false,"message":"Cilium CRDs and agent pods were not detected."}})");

  apply("", crd("ciliumnetworkpolicies", "CiliumNetworkPolicy"));
  apply("", crd("ciliumendpoints", "CiliumEndpoint"));
  for (const char* name : {"ciliumnetworkpolicies.cilium.io", "ciliumendpoints.cilium.io"}) {
    auto r = kubectl()(std::string("wait --for condition=established --timeout=60s crd/") + name);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  for (const char* name : {"b-policy", "a-policy"}) {
    apply(ns.name(), R"({"apiVersion":"cilium.io/v2","kind":"CiliumNetworkPolicy","metadata":{"name":")" +
                         std::string(name) +
                         R"("},"spec":{"endpointSelector":{"matchLabels":{"b":"2","a":"1"}},"ingress":[{}]}})");
  }
  apply(ns.name(), R"({"apiVersion":"cilium.io/v2","kind":"CiliumEndpoint","metadata":{"name":"web-0"},"status":{)"
                   R"("external-identifiers":{"pod-name":")" +
                       ns.name() +
                       R"(/web-0"},"identity":{"id":4242},)"
                       R"("state":"ready","networking":{"addressing":[{"ipv4":"10.244.9.9"}]},)"
                       R"("policy":{"ingress":{"enforcing":true},"egress":{"enforcing":false}}}})");

  bj::value listed;
  ASSERT_TRUE(eventually([&] {
    listed = engine.result("cilium.list", params);
    return listed.is_object() && listed.at("status").at("installed") == true &&
           listed.at("policies").as_array().size() == 2;
  })) << bj::serialize(listed);
  const auto& policies = listed.at("policies").as_array();
  EXPECT_EQ(text(policies[0].at("name")), "a-policy");
  EXPECT_EQ(text(policies[1].at("endpointSelector")), "a=1,b=2");
  EXPECT_EQ(text(policies[1].at("status")), "Enforcing");
  const auto& endpoint = listed.at("endpoints").at(0);
  EXPECT_EQ(text(endpoint.at("podName")), "web-0");
  EXPECT_EQ(endpoint.at("identityId"), 4242);
  EXPECT_EQ(text(endpoint.at("ipv4")), "10.244.9.9");
  EXPECT_EQ(text(endpoint.at("ingressPolicy")), "Enforcing");
  const auto& status = listed.at("status");
  EXPECT_EQ(status.at("networkPolicyCount"), 2);
  EXPECT_EQ(status.at("endpointCount"), 1);
  EXPECT_EQ(status.at("hubbleAvailable"), false);
  EXPECT_EQ(text(status.at("message")), "Cilium is installed but the hubble-relay Service was not found.");

  // The relay Service and an agent pod.
  apply("kube-system", R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"hubble-relay"},"spec":{"ports":[)"
                       R"({"name":"http","port":80},{"name":"grpc","port":4245,"targetPort":4246}]}})");
  apply("kube-system", R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"cilium-it-agent","labels":{"k8s-app":)"
                       R"("cilium"}},"spec":{"containers":[{"name":"mount","image":"busybox:1"},)"
                       R"({"name":"cilium-agent","image":"quay.io/cilium/cilium:v1.15.3"}]}})");
  auto all = engine.result("cilium.list", R"({"namespace":"all"})");
  EXPECT_GE(all.at("policies").as_array().size(), 2u);
  EXPECT_EQ(bj::serialize(all.at("status")).find(R"("message")"), std::string::npos) << bj::serialize(all);
  EXPECT_EQ(text(all.at("status").at("version")), "v1.15.3");
  EXPECT_EQ(all.at("status").at("hubbleAvailable"), true);
  EXPECT_EQ(text(all.at("status").at("hubbleRelayService")), "kube-system/hubble-relay");
  EXPECT_EQ(all.at("status").at("hubbleRelayPort"), 4245);

  // A user who may read none of it: empty lists, not installed, no failure.
  EngineSession restricted(env().kubeconfig_restricted());
  auto none = restricted.result("cilium.list", R"({"namespace":")" + env().restricted_namespace() + R"("})");
  EXPECT_EQ(none.at("status").at("installed"), false);
  EXPECT_TRUE(none.at("policies").as_array().empty());
}

TEST_F(CiliumAndObservability, NetworkObservability) {
  TestNamespace ns(kubectl(), "observability-it");
  EngineSession engine(env().kubeconfig_admin());

  auto before = engine.result("networking.observability", "");
  EXPECT_GE(before.at("nodeCount").as_int64(), 2);
  EXPECT_GE(before.at("readyNodeCount").as_int64(), 2);
  EXPECT_GE(before.at("serviceCount").as_int64(), 1);  // "kubernetes" in default
  EXPECT_EQ(text(before.at("cni").at("provider")), "generic") << bj::serialize(before);
  EXPECT_EQ(before.at("cni").at("detected"), false);

  apply(ns.name(),
        R"({"apiVersion":"apps/v1","kind":"DaemonSet","metadata":{"name":"cilium"},"spec":{)"
        R"("selector":{"matchLabels":{"app":"cilium-it"}},"template":{"metadata":{"labels":{"app":)"
        R"("cilium-it"}},"spec":{"containers":[{"name":"agent","image":"quay.io/cilium/cilium:v1.15.3"}]}}}})");
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"web"},)"
                   R"("spec":{"containers":[{"name":"c","image":"web:1"}]}})");
  // The EndpointSlice controller gives the Service a slice.
  apply(ns.name(), R"({"apiVersion":"v1","kind":"Service","metadata":{"name":"web"},)"
                   R"("spec":{"selector":{"app":"web"},"ports":[{"port":80}]}})");
  // Other tests' namespaces may still be going away, so the cluster's totals
  // move on their own: the engine's counts are checked against the API
  // server's at the same moment, once this namespace's objects are in them.
  const auto lines = [&](const std::string& args) {
    const auto r = kubectl()(args + " --no-headers");
    return r.status == 0 ? static_cast<std::int64_t>(std::count(r.out.begin(), r.out.end(), '\n')) : -1;
  };
  bj::value after;
  ASSERT_TRUE(eventually([&] {
    if (lines("-n " + ns.name() + " get endpointslices -l kubernetes.io/service-name=web") != 1) return false;
    if (lines("-n " + ns.name() + " get pods --field-selector=metadata.name=web,status.phase=Running") != 1)
      return false;
    const auto slices = lines("get endpointslices -A");
    const auto running = lines("get pods -A --field-selector=status.phase=Running");
    const auto services = lines("get services -A");
    after = engine.result("networking.observability", "{}");
    return after.is_object() && after.at("endpointSliceCount").as_int64() == slices &&
           after.at("runningPodCount").as_int64() == running && after.at("serviceCount").as_int64() == services &&
           slices == lines("get endpointslices -A") &&
           running == lines("get pods -A --field-selector=status.phase=Running") &&
           services == lines("get services -A");
  })) << bj::serialize(after);
  const auto& cni = after.at("cni");
  EXPECT_EQ(text(cni.at("provider")), "cilium");
  EXPECT_EQ(text(cni.at("version")), "v1.15.3");
  EXPECT_EQ(text(cni.at("detectionSource")), "DaemonSet " + ns.name() + "/cilium");
  EXPECT_EQ(cni.at("capabilities").as_array().size(), 7u);
  EXPECT_GE(after.at("podCount").as_int64(), after.at("runningPodCount").as_int64());

  // The restricted user may list none of these across the cluster: each is
  // named unread with the server's refusal, and the call still succeeds.
  EngineSession restricted(env().kubeconfig_restricted());
  auto limited = restricted.result("networking.observability", "");
  const auto unread_parts = [](const bj::value& answer) {
    std::map<std::string, std::string> parts;
    if (const auto* unread = answer.as_object().if_contains("unread")) {
      for (const auto& part : unread->as_array()) parts[text(part.at("name"))] = text(part.at("code"));
    }
    return parts;
  };
  const std::map<std::string, std::string> refused_everywhere = {{"endpointSlices", "K8S_FORBIDDEN"},
                                                                 {"networkPolicies", "K8S_FORBIDDEN"},
                                                                 {"nodes", "K8S_FORBIDDEN"},
                                                                 {"pods", "K8S_FORBIDDEN"},
                                                                 {"services", "K8S_FORBIDDEN"}};
  EXPECT_EQ(unread_parts(limited), refused_everywhere) << bj::serialize(limited);
  EXPECT_EQ(bj::serialize(limited.at("podCidrs")), "[]");
  EXPECT_EQ(text(limited.at("cni").at("provider")), "generic");
  for (const auto& part : limited.at("unread").as_array()) {
    EXPECT_NE(text(part.at("message")).find("forbidden"), std::string::npos) << bj::serialize(part);
  }

  // In its own namespace it reads pods and services, as kubectl does as that
  // user; nodes, network policies and EndpointSlices stay refused.
  const auto own = env().restricted_namespace();
  const std::string service = "observability-it-" + std::to_string(::getpid());
  apply(own, R"({"apiVersion":"v1","kind":"Service","metadata":{"name":")" + service +
                 R"("},"spec":{"ports":[{"port":80}]}})");
  const auto as_restricted = "--as " + shell_quote(env().value("LUMAVANE_RESTRICTED_USER")) + " -n " + shell_quote(own);
  // kubectl says "No resources found" for none.
  const auto count = [&](const std::string& args) {
    const auto r = kubectl()(args + " --no-headers");
    if (r.status != 0) return std::int64_t{-1};
    if (r.out.find("No resources found") != std::string::npos) return std::int64_t{0};
    return static_cast<std::int64_t>(std::count(r.out.begin(), r.out.end(), '\n'));
  };
  bj::value scoped;
  std::int64_t pods = -1;
  std::int64_t services = -1;
  ASSERT_TRUE(eventually([&] {
    pods = count(as_restricted + " get pods");
    services = count(as_restricted + " get services");
    scoped = restricted.result("networking.observability", R"({"namespace":")" + own + R"("})");
    return services >= 1 && scoped.at("podCount").as_int64() == pods &&
           scoped.at("serviceCount").as_int64() == services && pods == count(as_restricted + " get pods") &&
           services == count(as_restricted + " get services");
  })) << bj::serialize(scoped)
      << " kubectl: " << pods << " pods, " << services << " services";
  const std::map<std::string, std::string> refused_in_namespace = {
      {"endpointSlices", "K8S_FORBIDDEN"}, {"networkPolicies", "K8S_FORBIDDEN"}, {"nodes", "K8S_FORBIDDEN"}};
  EXPECT_EQ(unread_parts(scoped), refused_in_namespace) << bj::serialize(scoped);
  EXPECT_EQ(count(as_restricted + " get endpointslices"), -1)
      << "kubectl as that user reads what the engine calls refused";
  kubectl()("delete service -n " + shell_quote(own) + " " + shell_quote(service) + " --wait=false");
}

}  // namespace
}  // namespace lumavane::networking_it
