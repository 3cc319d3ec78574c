// CNI detection from DaemonSet, pod and node-annotation evidence, image
// tags, and the node facts of the observability result.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/networking/cni_detection.hpp"
#include "cluster/networking/observability.hpp"

namespace lumavane::cluster::networking {
namespace {

using Strings = std::vector<std::string>;
namespace bj = boost::json;

const Strings kCommon = {"overview", "standardNetworkPolicies", "services", "endpointSlices"};

TEST(CniDetection, PassesAndTableOrderDecide) {
  const struct {
    const char* name;
    std::vector<CniDaemonSetSignal> daemonSets;
    std::vector<CniPodSignal> pods;
    std::vector<rows::StringMap> annotations;
    const char* provider;
    const char* display;
    const char* version;
    const char* source;
  } cases[] = {
      {"cilium DaemonSet",
       {{"kube-system", "cilium", {"quay.io/cilium/cilium:v1.15.3"}}},
       {},
       {},
       "cilium",
       "Cilium",
       "v1.15.3",
       "DaemonSet kube-system/cilium"},
      {"a DaemonSet wins over pods and nodes",
       {{"kube-system", "kube-flannel-ds", {"flannel:v0.25.1"}}},
       {{"kube-system", "cilium-abcde", {"cilium:v1"}}},
       {{{"projectcalico.org/IPv4Address", "x"}}},
       "flannel",
       "Flannel",
       "v0.25.1",
       "DaemonSet kube-system/kube-flannel-ds"},
      {"calico before canal for DaemonSets matching both",
       {{"kube-system", "canal", {}}, {"kube-system", "calico-node", {}}},
       {},
       {},
       "calico",
       "Calico",
       "",
       "DaemonSet kube-system/calico-node"},
      {"the hint is a substring, not a prefix",
       {{"kube-system", "my-cilium-envoy", {"envoy@sha256:abc", "registry:5000/envoy"}}},
       {},
       {},
       "cilium",
       "Cilium",
       "",
       "DaemonSet kube-system/my-cilium-envoy"},
      {"pod pass",
       {{"kube-system", "kube-proxy", {"kube-proxy:v1.34.4"}}},
       {{"kube-system", "aws-node-x7k2p", {"  ", "amazon-k8s-cni:v1.18.0"}}},
       {},
       "aws-vpc-cni",
       "Amazon VPC CNI",
       "v1.18.0",
       "Pod kube-system/aws-node-x7k2p"},
      {"node annotations, calico before canal",
       {},
       {},
       {{{"kwok.x-k8s.io/node", "fake"}}, {{"projectcalico.org/IPv4Address", "10.0.0.1/24"}}},
       "calico",
       "Calico",
       "",
       "Node annotations (Calico)"},
      {"azure annotation under kubernetes.azure.com",
       {},
       {},
       {{{"KUBERNETES.AZURE.COM/cluster", "x"}}},
       "azure-cni",
       "Azure CNI",
       "",
       "Node annotations (Azure CNI)"},
      {"amazon annotation",
       {},
       {},
       {{{"vpc.amazonaws.com/pod-eni", "[]"}}},
       "aws-vpc-cni",
       "Amazon VPC CNI",
       "",
       "Node annotations (Amazon VPC CNI)"},
  };
  for (const auto& tc : cases) {
    auto cni = detectCNIFromSignals(tc.daemonSets, tc.pods, tc.annotations);
    EXPECT_TRUE(cni.detected) << tc.name;
    EXPECT_EQ(cni.provider, tc.provider) << tc.name;
    EXPECT_EQ(cni.displayName, tc.display) << tc.name;
    EXPECT_EQ(cni.version, tc.version) << tc.name;
    EXPECT_EQ(cni.detectionSource, tc.source) << tc.name;
    EXPECT_EQ(cni.capabilities.size(), std::string(tc.provider) == "cilium" ? 7u : 4u) << tc.name;
  }
}

TEST(CniDetection, NothingKnownIsTheGenericCni) {
  auto cni = detectCNIFromSignals({{"kube-system", "kube-proxy", {"kube-proxy:v1"}}}, {{"default", "web", {}}},
                                  {{{"kwok.x-k8s.io/node", "fake"}}});
  EXPECT_EQ(cni.provider, "generic");
  EXPECT_EQ(cni.displayName, "Generic CNI");
  EXPECT_FALSE(cni.detected);
  EXPECT_EQ(cni.version, "");
  EXPECT_EQ(cni.detectionSource, "No known CNI daemonset or node annotations were found");
  EXPECT_EQ(cni.capabilities, kCommon);
}

TEST(CniDetection, ImageTagsAndCapabilities) {
  EXPECT_EQ(firstImageTag({"repo/cilium@sha256:0123", "localhost:5000/cilium", " quay.io/cilium/cilium:v1.15.3 "}),
            "v1.15.3");
  EXPECT_EQ(firstImageTag({"cilium@sha256:0123"}), "");
  EXPECT_EQ(firstImageTag({"cilium"}), "");
  EXPECT_EQ(firstImageTag({}), "");
  auto cilium = cniCapabilities("cilium");
  EXPECT_EQ(cilium, (Strings{"overview", "standardNetworkPolicies", "services", "endpointSlices", "ciliumPolicies",
                             "ciliumEndpoints", "hubbleFlows"}));
  EXPECT_EQ(cniCapabilities("calico"), kCommon);
  EXPECT_EQ(cniProviders().size(), 11u);
}

TEST(CniEvidence, ContainerImagesInOrderWithoutInitContainers) {
  auto ds = daemonSetSignal(
      bj::parse(R"({"metadata":{"namespace":"kube-system","name":"cilium"},"spec":{"template":{"spec":{)"
                R"("initContainers":[{"image":"init:v0"}],"containers":[{"image":"a:v1"},{"image":"b:v2"}]}}}})"));
  EXPECT_EQ(ds.Namespace, "kube-system");
  EXPECT_EQ(ds.Name, "cilium");
  EXPECT_EQ(ds.Images, (Strings{"a:v1", "b:v2"}));
  auto pod = cniPodSignalFromPod(
      bj::parse(R"({"metadata":{"namespace":"n","name":"p"},"spec":{"initContainers":[{"image":"i:1"}],)"
                R"("containers":[{"image":"c:3"}]}})"));
  EXPECT_EQ(pod.Images, Strings{"c:3"});
}

TEST(NodeFacts, RangesFamiliesReadinessAndAnnotations) {
  auto nodes = bj::parse(R"([
    {"metadata":{"name":"a","annotations":{"k":"v"}},
     "spec":{"podCIDRs":["10.244.1.0/24","fd00:10:244:1::/64"],"podCIDR":"10.244.1.0/24"},
     "status":{"conditions":[{"type":"Ready","status":"True"}]}},
    {"metadata":{"name":"b"},
     "spec":{"podCIDR":" 10.244.0.0/24 ","podCIDRs":[""]},
     "status":{"conditions":[{"type":"Ready","status":"False"},{"type":"Ready","status":"True"}]}},
    {"metadata":{"name":"c"},"spec":{},"status":{}}
  ])");
  NetworkObservabilityResult result;
  std::vector<rows::StringMap> annotations;
  add_node_facts(nodes.as_array(), result, annotations);
  EXPECT_EQ(result.nodeCount, 3);
  EXPECT_EQ(result.readyNodeCount, 1);
  EXPECT_EQ(result.podCidrs, (Strings{"10.244.0.0/24", "10.244.1.0/24", "fd00:10:244:1::/64"}));
  EXPECT_EQ(result.ipFamilies, (Strings{"IPv4", "IPv6"}));
  ASSERT_EQ(annotations.size(), 3u);
  EXPECT_EQ(annotations[0].at("k"), "v");

  NetworkObservabilityResult v6_only;
  annotations.clear();
  add_node_facts(bj::parse(R"([{"spec":{"podCIDRs":["fd00::/64"]}}])").as_array(), v6_only, annotations);
  EXPECT_EQ(v6_only.ipFamilies, Strings{"IPv6"});
}

}  // namespace
}  // namespace lumavane::cluster::networking
