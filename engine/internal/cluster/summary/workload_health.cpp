#include <fmt/format.h>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/overview_summaries.hpp"

namespace lumavane::cluster::summary {

namespace {

void count_replicas(WorkloadControllerHealth& h, const bj::value& object, std::int64_t desired, std::int64_t ready) {
  if (desired == 0 || ready >= desired) {
    ++h.ready;
    return;
  }
  ++h.degraded;
  h.unreadyList.push_back(fmt::format("{}/{} ({}/{})", string_at(object, {"metadata", "namespace"}),
                                      string_at(object, {"metadata", "name"}), ready, desired));
}

// Deployments, replica sets and stateful sets: spec.replicas (1 when unset)
// against status.readyReplicas.
WorkloadControllerHealth replicated(const bj::value* list) {
  WorkloadControllerHealth h;
  for (const auto& o : items_of(list)) {
    ++h.total;
    count_replicas(h, o, optional_int_at(o, {"spec", "replicas"}).value_or(1), int_at(o, {"status", "readyReplicas"}));
  }
  return h;
}

WorkloadControllerHealth daemon_sets(const bj::value* list) {
  WorkloadControllerHealth h;
  for (const auto& o : items_of(list)) {
    ++h.total;
    count_replicas(h, o, int_at(o, {"status", "desiredNumberScheduled"}), int_at(o, {"status", "numberReady"}));
  }
  return h;
}

WorkloadControllerHealth jobs(const bj::value* list) {
  WorkloadControllerHealth h;
  for (const auto& o : items_of(list)) {
    ++h.total;
    const std::string status = jobStatus(o);
    if (status == "Failed") {
      ++h.degraded;
    } else if (status != "Suspended") {
      ++h.ready;
    }
  }
  return h;
}

WorkloadControllerHealth cron_jobs(const bj::value* list) {
  WorkloadControllerHealth h;
  for (const auto& o : items_of(list)) {
    ++h.total;
    if (!bool_at(o, {"spec", "suspend"})) ++h.ready;
  }
  return h;
}

}  // namespace

std::string jobStatus(const bj::value& job) {
  if (const auto* conditions = array_at(job, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      if (string_at(c, {"status"}) != "True") continue;
      const std::string type = string_at(c, {"type"});
      if (type == "Complete") return "Complete";
      if (type == "Failed") return "Failed";
    }
  }
  if (bool_at(job, {"spec", "suspend"})) return "Suspended";
  if (int_at(job, {"status", "active"}) >= 1) return "Running";
  if (present(job, {"status", "startTime"})) return "Running";
  return "Pending";
}

WorkloadsSummary summarizeWorkloads(const WorkloadLists& lists) {
  WorkloadsSummary w;
  w.deployments = replicated(lists.deployments);
  w.replicaSets = replicated(lists.replicaSets);
  w.statefulSets = replicated(lists.statefulSets);
  w.daemonSets = daemon_sets(lists.daemonSets);
  w.jobs = jobs(lists.jobs);
  w.cronJobs = cron_jobs(lists.cronJobs);
  return w;
}

}  // namespace lumavane::cluster::summary
