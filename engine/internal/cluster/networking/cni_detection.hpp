#pragma once
// Which CNI plugin runs a cluster, guessed from the names of its DaemonSets,
// then of its pods, then from the annotation keys of its nodes, against a
// fixed table of known plugins. Pure functions over the evidence.

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::networking {

struct CNIInfo {
  std::string provider;
  std::string displayName;
  std::string version;
  bool detected = false;
  std::string detectionSource;
  std::vector<std::string> capabilities;

  template <class V>
  static void members(V& v, CNIInfo& c) {
    v("provider", c.provider);
    v("displayName", c.displayName);
    v("version", c.version, json::omit_empty);
    v("detected", c.detected);
    v("detectionSource", c.detectionSource, json::omit_empty);
    v("capabilities", c.capabilities);
  }
};

// A DaemonSet or a pod as evidence: where it runs and the images of its
// containers (init containers left out), in order.
struct CniDaemonSetSignal {
  std::string Namespace;
  std::string Name;
  std::vector<std::string> Images;
};
using CniPodSignal = CniDaemonSetSignal;

struct CNIProvider {
  std::string_view provider;
  std::string_view displayName;
  std::vector<std::string_view> workloadHints;
  std::vector<std::string_view> annotationHints;
};

// The known plugins, searched in this order.
const std::vector<CNIProvider>& cniProviders();

CniDaemonSetSignal daemonSetSignal(const boost::json::value& daemonSet);
CniPodSignal cniPodSignalFromPod(const boost::json::value& pod);
CniPodSignal cniPodSignalFromPod(const kube::pb::Pod& pod);

CNIInfo detectCNIFromSignals(const std::vector<CniDaemonSetSignal>& daemonSets, const std::vector<CniPodSignal>& pods,
                             const std::vector<rows::StringMap>& nodeAnnotations);

// True when the lower-cased text holds any lower-cased hint.
bool matchesCNIHint(std::string_view text, const std::vector<std::string_view>& hints);
// The tag of the first image reference that has one (digests skipped).
std::string firstImageTag(const std::vector<std::string>& images);
std::vector<std::string> cniCapabilities(std::string_view provider);

}  // namespace lumavane::cluster::networking
