#pragma once
// The pod diagnosis' evidence taken from API objects, without I/O: the
// containers of a pod with their probes, the pod's own facts, the usage of a
// pod metrics answer, which container logs to read, and the trim of a log
// excerpt.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "domain/diagnosis/evidence.hpp"

namespace lumavane::kubernetes::pod_evidence {

namespace dd = domain::diagnosis;

inline constexpr std::size_t kLogLines = 80;
inline constexpr std::size_t kLogBytes = 12000;
inline constexpr std::size_t kLogContainers = 2;
// A probe event older than this tells of an earlier failure, not of the
// container's state now. The kubelet repeats a failing probe's event at
// least every five minutes, however many events the pod already had.
inline constexpr std::chrono::minutes kProbeEventAge{10};

struct Usage {
  std::int64_t cpuMillicores = 0;
  std::int64_t memoryBytes = 0;
};

// Init containers, then containers, each in spec order, with their status
// of the same name; probes "pass" when the container is ready, else
// "warning". No usage yet.
std::vector<dd::Container> containersOf(const boost::json::value& pod);
dd::PodSnapshot podOf(const boost::json::value& pod);
// "HTTP /healthz:8080", "TCP 5432", "exec cat /tmp/ok", "gRPC :9000" or
// "unknown handler".
std::string probeHandler(const boost::json::value& probe);

// Per container name; empty for an answer that is empty or does not decode.
std::map<std::string, Usage> usageOf(std::string_view metricsBody);
// Sets every container's metrics flag to whether `usage` has an entry, and
// its figures from the entry of its name.
void applyUsage(std::vector<dd::Container>& containers, const std::map<std::string, Usage>& usage);
// A probe of a container that is not ready fails with the message of the
// newest event about that container whose message holds "<kind> probe
// failed" (in any case) and that was last seen at most 10 minutes before
// `now`. Ready containers keep their probes as they are: such events are
// usual while a container starts and linger for an hour. An event without
// a field path is about a container only when no other container of the
// pod configures that kind of probe.
void markFailedProbes(std::vector<dd::Container>& containers, const std::vector<dd::Event>& events,
                      std::chrono::system_clock::time_point now);
// The Deployment that controls a ReplicaSet, from the ReplicaSet's owner
// references; empty when there is none.
std::string deploymentOf(const boost::json::value& replicaSet);

struct LogRead {
  std::size_t container;  // index into the containers
  bool previous;
};
// At most two containers in order, skipping those that need no logs (ready
// and never restarted, or an init container that completed); the previous
// instance after a restart, a crash loop or a termination.
std::vector<LogRead> logReads(const std::vector<dd::Container>& containers);
// The last 80 lines of the trimmed text, then its last 12000 bytes.
std::string trimLogExcerpt(std::string_view log);

}  // namespace lumavane::kubernetes::pod_evidence
