/*
 * Answers which verbs a workload kind takes and where its objects live in the API, and gives each
 * verb its word.
 */
#include "cluster/workloads/workload_kinds.hpp"

#include <algorithm>

namespace lumavane::cluster::workloads {

std::string_view verb_word(Verb v) {
  switch (v) {
    case Verb::restart:
      return "restart";
    case Verb::scale:
      return "scale";
    case Verb::remove:
      return "delete";
    case Verb::suspend:
      return "suspend";
    case Verb::resume:
      return "resume";
    case Verb::trigger:
      return "trigger";
  }
  return "";
}

bool WorkloadKind::takes(Verb v) const {
  // Only the first verb_count entries count. The unused slots are zero, which is Verb::restart, so
  // a search of the whole array would find a restart on jobs.
  auto verbs = taken_verbs();
  return std::find(verbs.begin(), verbs.end(), v) != verbs.end();
}

kube::ResourcePath WorkloadKind::path() const {
  return kube::ResourcePath::of(std::string(group), std::string(version), std::string(resource));
}

}  // namespace lumavane::cluster::workloads
