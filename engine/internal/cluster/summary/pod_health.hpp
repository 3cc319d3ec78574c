#pragma once
// The one rule of pod health behind the engine's summaries, the same as the
// interface's pod screens apply to a pod row: a pod is failing when its
// status names a failure, when it runs with no container ready, when a
// container waits or ended for a failure (a crash loop, an image that cannot
// be pulled, a bad configuration, a non-zero exit), or when its status is
// none of the calm ones. A running pod with only some containers ready and
// nothing failing is degraded, not failing. Pure.

#include <cstdint>
#include <string>
#include <vector>

#include "cluster/summary/pod_summary.hpp"
#include "json/decode.hpp"
#include "kube/protobuf/core.pb.h"

namespace lumavane::cluster::summary {

bool isPodFailing(const PodSummary& pod);
bool isPodFailing(const kube::pb::Pod& pod);

// What a pod counts as wherever pods are counted by health, the rule
// applied once: failing; else running when its status is "Running"; else
// pending while it starts; else none of them (completed, terminating).
enum class PodHealthClass { running, pending, failing, other };
PodHealthClass podHealthClass(const PodSummary& pod);

// The members of a pod row the rule reads (status, ready, containers'
// states and reasons), without the rest: for counting many pods.
PodSummary podHealthRow(const kube::pb::Pod& pod);

// A failing pod as the overview names it.
struct UnhealthyPod {
  std::string name;
  std::string ns;
  std::string status;  // the pod row's display status
  std::string ready;   // "ready/spec containers"
  std::int32_t restarts = 0;
  std::string nodeName;

  template <class V>
  static void members(V& v, UnhealthyPod& p) {
    v("name", p.name);
    v("namespace", p.ns);
    v("status", p.status);
    v("ready", p.ready);
    v("restarts", p.restarts);
    v("nodeName", p.nodeName, json::omit_empty);
  }
  bool operator==(const UnhealthyPod&) const = default;
};

// The overview names at most this many failing pods; it counts them all.
inline constexpr std::size_t kUnhealthyPodsListed = 20;

UnhealthyPod unhealthyPodOf(const PodSummary& row);

}  // namespace lumavane::cluster::summary
