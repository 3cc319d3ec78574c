#include "cluster/networking/cni_detection.hpp"

#include <algorithm>
#include <cctype>

#include "cluster/names.hpp"
#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::networking {

namespace bj = boost::json;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string> container_images(const bj::array* containers) {
  std::vector<std::string> images;
  if (!containers) return images;
  for (const auto& c : *containers) images.push_back(summary::string_at(c, {"image"}));
  return images;
}

CNIInfo found(const CNIProvider& p, std::string version, std::string source) {
  return {std::string(p.provider), std::string(p.displayName), std::move(version), true,
          std::move(source),       cniCapabilities(p.provider)};
}

}  // namespace

const std::vector<CNIProvider>& cniProviders() {
  static const std::vector<CNIProvider> table = {
      {"cilium", "Cilium", {"cilium"}, {"cilium.io/"}},
      {"calico", "Calico", {"calico-node", "calico-typha"}, {"projectcalico.org/"}},
      {"canal", "Canal", {"canal"}, {"projectcalico.org/"}},
      {"antrea", "Antrea", {"antrea-agent", "antrea-controller"}, {"antrea.io/"}},
      {"flannel", "Flannel", {"flannel"}, {"flannel.alpha.coreos.com/"}},
      {"ovn-kubernetes", "OVN-Kubernetes", {"ovnkube-node", "ovn-kubernetes-node", "ovn-node"}, {"k8s.ovn.org/"}},
      // The VPC resource controller's annotations, and the VPC CNI's own.
      {"aws-vpc-cni", "Amazon VPC CNI", {"aws-node", "aws-vpc-cni"}, {"vpc.amazonaws.com/", "k8s.amazonaws.com/"}},
      {"azure-cni", "Azure CNI", {"azure-cni", "azure-vnet", "azure-ip-masq"}, {"azure.com/", "kubernetes.azure.com/"}},
      {"weave", "Weave Net", {"weave-net", "weave"}, {"weave.works/"}},
      {"kube-router", "kube-router", {"kube-router"}, {"kube-router.io/"}},
      {"gke-dataplane", "GKE Dataplane", {"anetd", "gke-netd"}, {"networking.gke.io/"}},
  };
  return table;
}

CniDaemonSetSignal daemonSetSignal(const bj::value& daemonSet) {
  return {summary::string_at(daemonSet, {"metadata", "namespace"}), summary::string_at(daemonSet, {"metadata", "name"}),
          container_images(summary::array_at(daemonSet, {"spec", "template", "spec", "containers"}))};
}

CniPodSignal cniPodSignalFromPod(const bj::value& pod) {
  return {summary::string_at(pod, {"metadata", "namespace"}), summary::string_at(pod, {"metadata", "name"}),
          container_images(summary::array_at(pod, {"spec", "containers"}))};
}

CniPodSignal cniPodSignalFromPod(const kube::pb::Pod& pod) {
  CniPodSignal signal{pod.metadata().namespace_(), pod.metadata().name(), {}};
  for (const auto& c : pod.spec().containers()) signal.Images.push_back(c.image());
  return signal;
}

bool matchesCNIHint(std::string_view text, const std::vector<std::string_view>& hints) {
  const auto t = lower(text);
  return std::any_of(hints.begin(), hints.end(),
                     [&](std::string_view h) { return t.find(lower(h)) != std::string::npos; });
}

std::string firstImageTag(const std::vector<std::string>& images) {
  for (const auto& raw : images) {
    auto image = trim(raw);
    if (image.empty() || image.find('@') != std::string::npos) continue;
    auto colon = image.rfind(':');
    auto slash = image.rfind('/');
    if (colon == std::string::npos) continue;
    if (slash != std::string::npos && colon < slash) continue;
    return image.substr(colon + 1);
  }
  return {};
}

std::vector<std::string> cniCapabilities(std::string_view provider) {
  std::vector<std::string> caps = {"overview", "standardNetworkPolicies", "services", "endpointSlices"};
  if (provider == "cilium") caps.insert(caps.end(), {"ciliumPolicies", "ciliumEndpoints", "hubbleFlows"});
  return caps;
}

CNIInfo detectCNIFromSignals(const std::vector<CniDaemonSetSignal>& daemonSets, const std::vector<CniPodSignal>& pods,
                             const std::vector<rows::StringMap>& nodeAnnotations) {
  const auto& table = cniProviders();
  for (const auto& p : table) {
    for (const auto& ds : daemonSets) {
      if (matchesCNIHint(ds.Name, p.workloadHints)) {
        return found(p, firstImageTag(ds.Images), "DaemonSet " + ds.Namespace + "/" + ds.Name);
      }
    }
  }
  for (const auto& p : table) {
    for (const auto& pod : pods) {
      if (matchesCNIHint(pod.Name, p.workloadHints)) {
        return found(p, firstImageTag(pod.Images), "Pod " + pod.Namespace + "/" + pod.Name);
      }
    }
  }
  for (const auto& p : table) {
    for (const auto& annotations : nodeAnnotations) {
      for (const auto& [key, value] : annotations) {
        if (matchesCNIHint(key, p.annotationHints)) {
          return found(p, {}, "Node annotations (" + std::string(p.displayName) + ")");
        }
      }
    }
  }
  return {"generic",
          "Generic CNI",
          {},
          false,
          "No known CNI daemonset or node annotations were found",
          cniCapabilities("generic")};
}

}  // namespace lumavane::cluster::networking
