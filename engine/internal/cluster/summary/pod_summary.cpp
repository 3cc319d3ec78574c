#include "cluster/summary/pod_summary.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "cluster/summary/fields.hpp"
#include "cluster/summary/format.hpp"
#include "kube/util/quantity.hpp"

namespace lumavane::cluster::summary {

namespace {

// A request's share of its limit, or of a fixed reference without a limit;
// integer division, capped at 100.
int capped_percent(std::int64_t request, std::int64_t limit, std::int64_t divisor_without_limit) {
  __extension__ using Wide = __int128;
  Wide p = limit >= 1 ? Wide(request) * 100 / limit : Wide(request) / divisor_without_limit;
  return static_cast<int>(std::min<Wide>(p, 100));
}

std::int32_t to_int32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::map<std::string, std::string> string_map(const bj::object* obj) {
  std::map<std::string, std::string> out;
  if (!obj) return out;
  for (const auto& [k, v] : *obj) {
    if (const auto* s = v.if_string()) out.emplace(std::string(k), std::string(*s));
  }
  return out;
}

// The quantity's canonical text; a text that is not a quantity stays as written.
std::string canonical_quantity(const bj::value& q) {
  const auto* s = q.if_string();
  if (!s) return {};
  auto parsed = kube::Quantity::parse(*s);
  return parsed ? parsed->canonical() : std::string(*s);
}

std::optional<ContainerResourceItem> resource_item(const bj::object* list) {
  if (!list || list->empty()) return std::nullopt;
  ContainerResourceItem item;
  if (const auto* cpu = list->if_contains("cpu")) item.cpu = canonical_quantity(*cpu);
  if (const auto* mem = list->if_contains("memory")) item.memory = canonical_quantity(*mem);
  return item;
}

std::string env_source(const bj::value& from) {
  if (const auto* ref = object_at(from, {"secretKeyRef"})) {
    return fmt::format("Secret:{}[{}]", string_at(*ref, {"name"}), string_at(*ref, {"key"}));
  }
  if (const auto* ref = object_at(from, {"configMapKeyRef"})) {
    return fmt::format("ConfigMap:{}[{}]", string_at(*ref, {"name"}), string_at(*ref, {"key"}));
  }
  if (const auto* ref = object_at(from, {"fieldRef"})) return "Field:" + string_at(*ref, {"fieldPath"});
  return "DynamicRef";
}

void add_spec_details(ContainerInfo& info, const bj::value& spec) {
  if (const auto* env = array_at(spec, {"env"})) {
    for (const auto& var : *env) {
      ContainerEnvVar e{string_at(var, {"name"}), string_at(var, {"value"}), {}};
      if (const auto* from = field(var, {"valueFrom"}); from && from->is_object()) e.valueFrom = env_source(*from);
      info.env.push_back(std::move(e));
    }
  }
  if (const auto* ports = array_at(spec, {"ports"})) {
    for (const auto& p : *ports) {
      info.ports.push_back(
          {string_at(p, {"name"}), to_int32(int_at(p, {"containerPort"})), string_at(p, {"protocol"})});
    }
  }
  if (const auto* mounts = array_at(spec, {"volumeMounts"})) {
    for (const auto& m : *mounts) {
      info.volumeMounts.push_back({string_at(m, {"name"}), string_at(m, {"mountPath"}), bool_at(m, {"readOnly"})});
    }
  }
  ContainerResourcesInfo resources{resource_item(object_at(spec, {"resources", "requests"})),
                                   resource_item(object_at(spec, {"resources", "limits"}))};
  if (resources.requests || resources.limits) info.resources = std::move(resources);
}

// The state of a container status entry and, for waiting and terminated
// states, its reason.
void set_state(ContainerInfo& info, const bj::value& status, bool with_waiting_detail) {
  if (present(status, {"state", "running"})) {
    info.state = "Running";
  } else if (object_at(status, {"state", "waiting"})) {
    info.state = "Waiting";
    info.stateReason = string_at(status, {"state", "waiting", "reason"});
    if (with_waiting_detail) {
      info.waitingReason = info.stateReason;
      info.waitingMessage = string_at(status, {"state", "waiting", "message"});
    }
  } else if (object_at(status, {"state", "terminated"})) {
    info.state = "Terminated";
    info.stateReason = string_at(status, {"state", "terminated", "reason"});
  } else {
    info.state = "Unknown";
  }
}

ContainerInfo status_row(const bj::value& status) {
  ContainerInfo info;
  info.name = string_at(status, {"name"});
  info.image = string_at(status, {"image"});
  info.ready = bool_at(status, {"ready"});
  info.restartCount = to_int32(int_at(status, {"restartCount"}));
  return info;
}

std::string rfc3339(const std::optional<kube::TimePoint>& t) { return kube::format_rfc3339_local(t); }

}  // namespace

std::string podDisplayStatus(const bj::value& pod) {
  if (present(pod, {"metadata", "deletionTimestamp"})) return "Terminating";
  if (const auto* statuses = array_at(pod, {"status", "containerStatuses"})) {
    for (const auto& s : *statuses) {
      if (object_at(s, {"state", "waiting"})) {
        if (auto reason = string_at(s, {"state", "waiting", "reason"}); !reason.empty()) return reason;
      }
      if (object_at(s, {"state", "terminated"})) {
        if (auto reason = string_at(s, {"state", "terminated", "reason"}); !reason.empty()) return reason;
      }
    }
  }
  return string_at(pod, {"status", "phase"});
}

PodSummary convertPodToSummary(const bj::value& pod, kube::TimePoint now) {
  PodSummary s;
  s.name = string_at(pod, {"metadata", "name"});
  s.ns = string_at(pod, {"metadata", "namespace"});
  s.nodeName = string_at(pod, {"spec", "nodeName"});
  s.ip = string_at(pod, {"status", "podIP"});
  s.labels = string_map(object_at(pod, {"metadata", "labels"}));
  s.annotations = string_map(object_at(pod, {"metadata", "annotations"}));
  s.qosClass = string_at(pod, {"status", "qosClass"});

  const bj::array* containers = array_at(pod, {"spec", "containers"});
  std::map<std::string, const bj::value*> specs;
  for (const auto* list : {containers, array_at(pod, {"spec", "initContainers"})}) {
    if (!list) continue;
    for (const auto& c : *list) specs[string_at(c, {"name"})] = &c;
  }

  int ready = 0;
  std::int64_t restarts = 0;
  if (const auto* statuses = array_at(pod, {"status", "containerStatuses"})) {
    for (const auto& st : *statuses) {
      ContainerInfo info = status_row(st);
      set_state(info, st, true);
      if (object_at(st, {"lastState", "terminated"})) {
        info.exitCode = to_int32(int_at(st, {"lastState", "terminated", "exitCode"}));
        info.lastTerminatedReason = string_at(st, {"lastState", "terminated", "reason"});
        info.lastTerminatedMessage = string_at(st, {"lastState", "terminated", "message"});
      }
      if (info.ready) ++ready;
      restarts += info.restartCount;
      if (auto spec = specs.find(info.name); spec != specs.end()) add_spec_details(info, *spec->second);
      s.containers.push_back(std::move(info));
    }
  }
  if (const auto* statuses = array_at(pod, {"status", "ephemeralContainerStatuses"})) {
    for (const auto& st : *statuses) {
      ContainerInfo info = status_row(st);
      set_state(info, st, false);
      s.containers.push_back(std::move(info));
    }
  }

  s.status = podDisplayStatus(pod);

  const std::int64_t cpuRequest = sum_container_millis(containers, "requests", "cpu");
  const std::int64_t cpuLimit = sum_container_millis(containers, "limits", "cpu");
  const std::int64_t memRequest = sum_container_units(containers, "requests", "memory");
  const std::int64_t memLimit = sum_container_units(containers, "limits", "memory");
  if (cpuRequest > 0) {
    s.cpu = fmt::format("{}m", cpuRequest);
    s.cpuPercent = capped_percent(cpuRequest, cpuLimit, 20);  // against 2000m
  } else {
    s.cpu = "-";
  }
  if (memRequest > 0) {
    s.memory = formatBytes(memRequest);
    s.memoryPercent = capped_percent(memRequest, memLimit, 10'485'760);  // against 1000Mi
  } else {
    s.memory = "-";
  }

  s.ready = fmt::format("{}/{}", ready, containers ? containers->size() : 0);
  s.restarts = to_int32(restarts);

  // A missing creation time reads as the zero time, whose age saturates.
  const auto created = time_at(pod, {"metadata", "creationTimestamp"});
  std::int64_t age = std::numeric_limits<std::int64_t>::max();
  if (created) age = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *created).count();
  s.age = formatAge(age);
  s.creationTimestamp = rfc3339(created);

  if (const auto* owners = array_at(pod, {"metadata", "ownerReferences"}); owners && !owners->empty()) {
    s.controlledBy = fmt::format("{}/{}", string_at((*owners)[0], {"kind"}), string_at((*owners)[0], {"name"}));
  }

  if (const auto* conditions = array_at(pod, {"status", "conditions"})) {
    for (const auto& c : *conditions) {
      PodConditionItem item{
          string_at(c, {"type"}), string_at(c, {"status"}), {}, string_at(c, {"reason"}), string_at(c, {"message"})};
      if (auto t = time_at(c, {"lastTransitionTime"})) item.lastTransitionTime = rfc3339(t);
      s.conditions.push_back(std::move(item));
    }
  }
  return s;
}

PodSummary convertPodToSummary(const bj::value& pod) {
  return convertPodToSummary(pod, std::chrono::system_clock::now());
}

}  // namespace lumavane::cluster::summary
