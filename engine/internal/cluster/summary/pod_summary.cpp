/*
 * Builds the full display row of a pod from its protobuf message; the JSON overloads convert to
 * that message first and then take the same path. convertPodToSummary joins each container status
 * to its spec by name, adds up restarts and ready containers along the way, and then derives the
 * status, resource shares, age, owner and conditions. podDisplayStatus stands on its own because
 * the pod health code needs the same status without the rest. The helpers work only on their
 * arguments, and the clock is read in just one overload.
 */
#include "cluster/summary/pod_summary.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "cluster/summary/container_requests.hpp"
#include "cluster/summary/format.hpp"
#include "cluster/summary/pod_message.hpp"
#include "kube/util/quantity.hpp"

namespace lumavane::cluster::summary {

namespace {

namespace bj = boost::json;
using kube::pb::Container;
using kube::pb::ContainerStatus;
using kube::pb::Pod;
using QuantityMap = google::protobuf::Map<std::string, kube::pb::Quantity>;

// A request's share of its limit, or of a fixed reference without a limit;
// integer division, capped at 100.
int capped_percent(std::int64_t request, std::int64_t limit, std::int64_t divisor_without_limit) {
  // The request is multiplied by 100 before dividing, which can exceed 64 bits for a very large
  // memory quantity.
  __extension__ using Wide = __int128;
  // Without a limit the divisor is one percent of the reference. A request of 500m gives 500 / 20
  // = 25, the same as 500 * 100 / 2000 with a limit of 2000m. Testing for at least 1 also keeps a
  // zero limit from being a divisor.
  Wide p = limit >= 1 ? Wide(request) * 100 / limit : Wide(request) / divisor_without_limit;
  // Capped while still wide, so the narrowing to int cannot lose digits.
  return static_cast<int>(std::min<Wide>(p, 100));
}

// The quantity's canonical text; a text that is not a quantity stays as written.
std::string canonical_quantity(const std::string& text) {
  auto parsed = kube::Quantity::parse(text);
  return parsed ? parsed->canonical() : text;
}

std::optional<ContainerResourceItem> resource_item(const QuantityMap& list) {
  // No entries at all means no item. A list that names only other resources still gives one, with
  // cpu and memory left at their defaults.
  if (list.empty()) return std::nullopt;
  ContainerResourceItem item;
  if (auto cpu = list.find("cpu"); cpu != list.end()) item.cpu = canonical_quantity(cpu->second.string());
  if (auto mem = list.find("memory"); mem != list.end()) item.memory = canonical_quantity(mem->second.string());
  return item;
}

// Describes where a variable's value comes from without resolving it: key "user" of the secret
// "db" reads "Secret:db[user]". The first reference present wins, and a source of another kind
// falls through to "DynamicRef".
std::string env_source(const kube::pb::EnvVarSource& from) {
  if (from.has_secretkeyref()) {
    return fmt::format("Secret:{}[{}]", from.secretkeyref().localobjectreference().name(), from.secretkeyref().key());
  }
  if (from.has_configmapkeyref()) {
    return fmt::format("ConfigMap:{}[{}]", from.configmapkeyref().localobjectreference().name(),
                       from.configmapkeyref().key());
  }
  if (from.has_fieldref()) return "Field:" + from.fieldref().fieldpath();
  return "DynamicRef";
}

void add_spec_details(ContainerInfo& info, const Container& spec) {
  for (const auto& var : spec.env()) {
    ContainerEnvVar e{var.name(), var.value(), {}};
    // valueFrom stays empty for a variable with a literal value.
    if (var.has_valuefrom()) e.valueFrom = env_source(var.valuefrom());
    info.env.push_back(std::move(e));
  }
  for (const auto& p : spec.ports()) info.ports.push_back({p.name(), p.containerport(), p.protocol()});
  for (const auto& m : spec.volumemounts()) info.volumeMounts.push_back({m.name(), m.mountpath(), m.readonly()});
  ContainerResourcesInfo resources{resource_item(spec.resources().requests()),
                                   resource_item(spec.resources().limits())};
  // Set only when at least one side has entries, so a container without requests and limits has no
  // resources member at all.
  if (resources.requests || resources.limits) info.resources = std::move(resources);
}

// The state of a container status entry and, for waiting and terminated
// states, its reason.
void set_state(ContainerInfo& info, const ContainerStatus& status, bool with_waiting_detail) {
  const auto& state = status.state();
  if (state.has_running()) {
    info.state = "Running";
  } else if (state.has_waiting()) {
    info.state = "Waiting";
    info.stateReason = state.waiting().reason();
    // Without the detail a waiting container still gets its stateReason; only the two waiting
    // fields stay empty.
    if (with_waiting_detail) {
      info.waitingReason = info.stateReason;
      info.waitingMessage = state.waiting().message();
    }
  } else if (state.has_terminated()) {
    info.state = "Terminated";
    info.stateReason = state.terminated().reason();
  } else {
    info.state = "Unknown";
  }
}

// Copies what ordinary and ephemeral containers have in common; the state is added by set_state
// afterwards.
ContainerInfo status_row(const ContainerStatus& status) {
  ContainerInfo info;
  info.name = status.name();
  info.image = status.image();
  info.ready = status.ready();
  info.restartCount = status.restartcount();
  return info;
}

// An empty time message is the zero time: unset, as JSON's null.
std::optional<kube::TimePoint> time_of(bool has, const kube::pb::Time& t) {
  if (!has || !t.has_seconds()) return std::nullopt;
  return kube::TimePoint(std::chrono::seconds(t.seconds()));
}

std::string rfc3339(const std::optional<kube::TimePoint>& t) { return kube::format_rfc3339_local(t); }

// A protobuf map has no defined iteration order, so copying it into a std::map gives labels and
// annotations a stable order by key.
template <class Map>
std::map<std::string, std::string> sorted(const Map& m) {
  return {m.begin(), m.end()};
}

}  // namespace

// Deletion outranks the containers, and the containers outrank the phase. The first container in
// list order with a waiting or terminated reason decides: in a pod of phase "Running" whose first
// container runs and whose second waits with "CrashLoopBackOff", the status is "CrashLoopBackOff".
std::string podDisplayStatus(const Pod& pod) {
  if (time_of(pod.metadata().has_deletiontimestamp(), pod.metadata().deletiontimestamp())) return "Terminating";
  for (const auto& s : pod.status().containerstatuses()) {
    if (s.state().has_waiting() && !s.state().waiting().reason().empty()) return s.state().waiting().reason();
    if (s.state().has_terminated() && !s.state().terminated().reason().empty()) {
      return s.state().terminated().reason();
    }
  }
  return pod.status().phase();
}

// Converts the whole pod just for its status; a caller that already holds the message should use
// the other overload.
std::string podDisplayStatus(const bj::value& pod) { return podDisplayStatus(pod_message_from_json(pod)); }

// The current time is a parameter, so a caller can measure the age of many pods against one
// instant.
PodSummary convertPodToSummary(const Pod& pod, kube::TimePoint now) {
  const auto& meta = pod.metadata();
  const auto& spec = pod.spec();
  const auto& status = pod.status();
  PodSummary s;
  s.name = meta.name();
  s.ns = meta.namespace_();
  s.nodeName = spec.nodename();
  s.ip = status.podip();
  s.labels = sorted(meta.labels());
  s.annotations = sorted(meta.annotations());
  s.qosClass = status.qosclass();

  // The pointers refer into pod, which the caller keeps alive for the whole call.
  std::map<std::string, const Container*> specs;
  for (const auto* list : {&spec.containers(), &spec.initcontainers()}) {
    for (const auto& c : *list) specs[c.name()] = &c;
  }

  int ready = 0;
  std::int64_t restarts = 0;
  // Rows come from the statuses, not the spec: a pod with two containers and no status yet has no
  // rows here but still reads "0/2".
  for (const auto& st : status.containerstatuses()) {
    ContainerInfo info = status_row(st);
    set_state(info, st, true);
    if (st.laststate().has_terminated()) {
      const auto& last = st.laststate().terminated();
      info.exitCode = last.exitcode();
      info.lastTerminatedReason = last.reason();
      info.lastTerminatedMessage = last.message();
    }
    if (info.ready) ++ready;
    restarts += info.restartCount;
    // A status whose name matches no spec keeps its row, only without environment, ports, mounts
    // and resources.
    if (auto found = specs.find(info.name); found != specs.end()) add_spec_details(info, *found->second);
    s.containers.push_back(std::move(info));
  }
  // Ephemeral containers follow the ordinary ones as rows only: they count neither towards ready
  // nor restarts and get no spec details.
  for (const auto& st : status.ephemeralcontainerstatuses()) {
    ContainerInfo info = status_row(st);
    set_state(info, st, false);
    s.containers.push_back(std::move(info));
  }

  s.status = podDisplayStatus(pod);

  // Only the ordinary containers are summed; requests of init containers do not enter the figures.
  const std::int64_t cpuRequest = sum_cpu_millis(spec.containers(), ResourceSide::requests);
  const std::int64_t cpuLimit = sum_cpu_millis(spec.containers(), ResourceSide::limits);
  const std::int64_t memRequest = sum_memory_units(spec.containers(), ResourceSide::requests);
  const std::int64_t memLimit = sum_memory_units(spec.containers(), ResourceSide::limits);
  // Without a request the text is "-" and the percentage keeps its default, even if a limit is
  // set.
  if (cpuRequest > 0) {
    s.cpu = fmt::format("{}m", cpuRequest);
    s.cpuPercent = capped_percent(cpuRequest, cpuLimit, 20);  // against 2000m
  } else {
    s.cpu = "-";
  }
  if (memRequest > 0) {
    s.memory = formatBytes(memRequest);
    // The divisor is 10Mi, one percent of the reference, so 256Mi without a limit gives 25.
    s.memoryPercent = capped_percent(memRequest, memLimit, 10'485'760);  // against 1000Mi
  } else {
    s.memory = "-";
  }

  s.ready = fmt::format("{}/{}", ready, spec.containers_size());
  // Summed in 64 bits and clamped only here, so large counts end at the 32-bit limit instead of
  // wrapping.
  s.restarts = static_cast<std::int32_t>(std::clamp<std::int64_t>(restarts, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));

  // A missing creation time reads as the zero time, whose age saturates.
  const auto created = time_of(meta.has_creationtimestamp(), meta.creationtimestamp());
  std::int64_t age = std::numeric_limits<std::int64_t>::max();
  if (created) age = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *created).count();
  s.age = formatAge(age);
  s.creationTimestamp = rfc3339(created);

  if (meta.ownerreferences_size() > 0) {
    // Kind and name of the first owner reference, for example "ReplicaSet/web"; the text stays
    // empty for a pod without owners.
    s.controlledBy = fmt::format("{}/{}", meta.ownerreferences(0).kind(), meta.ownerreferences(0).name());
  }

  for (const auto& c : status.conditions()) {
    PodConditionItem item{c.type(), c.status(), {}, c.reason(), c.message()};
    // Formatted only when set, so a missing transition time stays empty, unlike creationTimestamp
    // above, which gets the text of the zero time.
    if (auto t = time_of(c.has_lasttransitiontime(), c.lasttransitiontime())) item.lastTransitionTime = rfc3339(t);
    s.conditions.push_back(std::move(item));
  }
  return s;
}

PodSummary convertPodToSummary(const bj::value& pod, kube::TimePoint now) {
  return convertPodToSummary(pod_message_from_json(pod), now);
}

// Reads the clock on each call, so rows built one after another are measured against slightly
// different instants.
PodSummary convertPodToSummary(const bj::value& pod) {
  return convertPodToSummary(pod, std::chrono::system_clock::now());
}

}  // namespace lumavane::cluster::summary
