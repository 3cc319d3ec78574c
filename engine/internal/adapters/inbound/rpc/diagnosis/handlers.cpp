/*
 * Answers "pods.diagnose": the params are decoded and checked, the service is awaited, and its
 * result or error becomes the reply. The response structs are thin views whose `members` name the
 * wire fields in order for the JSON writer. Most of them only point into the service's result, so
 * `diagnose` keeps that result in its coroutine frame until the JSON value has been built.
 */
#include "adapters/inbound/rpc/diagnosis/handlers.hpp"

#include <chrono>
#include <optional>

#include "adapters/inbound/rpc/map_error.hpp"
#include "adapters/inbound/rpc/register.hpp"
#include "adapters/inbound/rpc/utc_time.hpp"
#include "json/decode.hpp"
#include "json/write.hpp"
#include "params/decode.hpp"

namespace lumavane::rpc::diagnosis {

namespace asio = boost::asio;
namespace dd = domain::diagnosis;
using namespace std::chrono_literals;
using ServicePtr = std::shared_ptr<application::diagnosis::Service>;

namespace {

// Maps 0 to an empty optional so that `omit_empty` drops the member. On the wire a true zero and
// an unset number therefore look the same.
template <class T>
std::optional<T> unless_zero(T n) {
  return n == 0 ? std::nullopt : std::optional<T>(n);
}

struct DiagnoseParams {
  std::string contextName;
  // Named apart from its wire name because `namespace` is a C++ keyword.
  std::string ns;
  std::string podName;
  template <class V>
  static void members(V& v, DiagnoseParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
  }
  // Whether both are given is the service's to say; what is given must be
  // a name the server could hold.
  template <class C>
  static void checks(C& c, const DiagnoseParams& p) {
    // Bounded as sent, blanks included, since the context name travels on untrimmed.
    c.bounded("contextName", p.contextName);
    // Trimming serves the check alone, as `p` is const: " shop " is judged as "shop" but handed on
    // with its blanks.
    c.optional_namespace("namespace", c.trimmed(p.ns), {});
    // A podName of only blanks counts as absent here, and the service then answers that it is
    // required.
    c.optional_name("podName", c.trimmed(p.podName));
  }
};

struct ConditionResponse {
  dd::Condition c;
  template <class V>
  static void members(V& v, ConditionResponse& r) {
    v("type", r.c.Type);
    v("status", r.c.Status);
    v("lastTransitionTime", r.c.LastTransitionTime, json::omit_empty);
    v("reason", r.c.Reason, json::omit_empty);
    v("message", r.c.Message, json::omit_empty);
  }
};

struct ResourceItemResponse {
  dd::ResourceList r;
  template <class V>
  static void members(V& v, ResourceItemResponse& x) {
    v("cpu", x.r.CPU, json::omit_empty);
    v("memory", x.r.Memory, json::omit_empty);
  }
};

// Keeps "no list" apart from a list with gaps: an absent one drops the whole member, while
// {"100m", ""} is written as {"cpu":"100m"}.
std::optional<ResourceItemResponse> resourceItem(const std::optional<dd::ResourceList>& r) {
  if (!r) return std::nullopt;
  return ResourceItemResponse{*r};
}

struct ProbeResponse {
  dd::Probe p;
  template <class V>
  static void members(V& v, ProbeResponse& r) {
    // Timings of 0, 1, 10, 0 and 0 leave just timeoutSeconds 1 and periodSeconds 10 in the reply.
    auto initialDelaySeconds = unless_zero(r.p.InitialDelaySeconds);
    auto timeoutSeconds = unless_zero(r.p.TimeoutSeconds);
    auto periodSeconds = unless_zero(r.p.PeriodSeconds);
    auto failureThreshold = unless_zero(r.p.FailureThreshold);
    auto successThreshold = unless_zero(r.p.SuccessThreshold);
    v("kind", r.p.Kind);
    v("configured", r.p.Configured);
    v("handler", r.p.Handler, json::omit_empty);
    v("initialDelaySeconds", initialDelaySeconds, json::omit_empty);
    v("timeoutSeconds", timeoutSeconds, json::omit_empty);
    v("periodSeconds", periodSeconds, json::omit_empty);
    v("failureThreshold", failureThreshold, json::omit_empty);
    v("successThreshold", successThreshold, json::omit_empty);
    v("status", r.p.Status);
    v("message", r.p.Message, json::omit_empty);
  }
};

struct ContainerResponse {
  const dd::Container* c;
  template <class V>
  static void members(V& v, ContainerResponse& r) {
    const auto& c = *r.c;
    auto requests = resourceItem(c.Requests);
    auto limits = resourceItem(c.Limits);
    // A usage of 0 is left out even when metricsAvailable is true, so a client can't take the
    // missing member to mean there were no metrics.
    auto cpu = unless_zero(c.CPUUsageMillicores);
    auto memory = unless_zero(c.MemoryUsageBytes);
    std::vector<ProbeResponse> probes;
    probes.reserve(c.Probes.size());
    for (const auto& p : c.Probes) probes.push_back({p});
    v("name", c.Name);
    v("image", c.Image);
    v("ready", c.Ready);
    v("restartCount", c.RestartCount);
    v("state", c.State);
    v("stateReason", c.StateReason, json::omit_empty);
    v("stateMessage", c.StateMessage, json::omit_empty);
    // Passed without `unless_zero`, because 0 is a meaningful exit code: a completed container
    // writes "exitCode":0, and one with no exit code writes nothing.
    v("exitCode", c.ExitCode, json::omit_empty);
    v("lastTerminatedReason", c.LastTerminatedReason, json::omit_empty);
    v("lastTerminatedMessage", c.LastTerminatedMessage, json::omit_empty);
    v("requests", requests, json::omit_empty);
    v("limits", limits, json::omit_empty);
    v("cpuUsageMillicores", cpu, json::omit_empty);
    v("memoryUsageBytes", memory, json::omit_empty);
    v("metricsAvailable", c.MetricsAvailable);
    // Written even when empty, so clients find [] and not a missing member.
    v("probes", probes);
    v("logExcerpt", c.LogExcerpt, json::omit_empty);
    v("logSource", c.LogSource, json::omit_empty);
    v("logError", c.LogError, json::omit_empty);
  }
};

struct EventResponse {
  const dd::Event* e;
  template <class V>
  static void members(V& v, EventResponse& r) {
    const auto& e = *r.e;
    v("context", e.Context, json::omit_empty);
    v("type", e.Type);
    v("reason", e.Reason);
    v("message", e.Message);
    v("count", e.Count);
    v("lastTimestamp", e.LastTimestamp);
    v("source", e.Source);
    v("involvedObjectKind", e.InvolvedObjectKind, json::omit_empty);
    v("involvedObjectName", e.InvolvedObjectName, json::omit_empty);
    v("involvedObjectNamespace", e.InvolvedObjectNamespace, json::omit_empty);
  }
};

struct EvidenceResponse {
  const dd::Evidence* e;
  template <class V>
  static void members(V& v, EvidenceResponse& r) {
    v("id", r.e->ID);
    v("label", r.e->Label);
    v("status", r.e->Status);
    v("summary", r.e->Summary);
    v("details", r.e->Details, json::omit_empty);
  }
};

struct CommandResponse {
  const dd::Command* c;
  template <class V>
  static void members(V& v, CommandResponse& r) {
    v("label", r.c->Label);
    v("command", r.c->Command);
    v("description", r.c->Description, json::omit_empty);
  }
};

struct FixResponse {
  const dd::Fix* f;
  template <class V>
  static void members(V& v, FixResponse& r) {
    v("id", r.f->ID);
    v("title", r.f->Title);
    v("description", r.f->Description);
    v("severity", r.f->Severity);
  }
};

// Wraps each item in a `Response` that holds its address, in the same order. `items` must outlive
// the returned vector and must not be resized meanwhile; a temporary would leave the pointers
// dangling. `Response` can't be deduced and has to be named by the caller.
template <class Response, class T>
std::vector<Response> each(const std::vector<T>& items) {
  std::vector<Response> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(Response{&item});
  return out;
}

struct DiagnoseResponse {
  const dd::Result* r;
  template <class V>
  static void members(V& v, DiagnoseResponse& d) {
    const auto& r = *d.r;
    auto generatedAt = utc_rfc3339(r.GeneratedAt);
    // Filled by hand because ConditionResponse holds a copy, where `each` would pass it a pointer.
    std::vector<ConditionResponse> conditions;
    conditions.reserve(r.Conditions.size());
    for (const auto& c : r.Conditions) conditions.push_back({c});
    auto containers = each<ContainerResponse>(r.Containers);
    auto events = each<EventResponse>(r.Events);
    auto evidence = each<EvidenceResponse>(r.Evidence);
    auto commands = each<CommandResponse>(r.SuggestedCommands);
    auto fixes = each<FixResponse>(r.SuggestedFixes);
    // The order of these calls is the order on the wire, which the test compares as text.
    v("contextName", r.ContextName);
    v("namespace", r.Namespace);
    v("podName", r.PodName);
    v("generatedAt", generatedAt);
    v("severity", r.Severity);
    v("issueType", r.IssueType);
    v("healthy", r.Healthy);
    v("title", r.Title);
    v("summary", r.Summary);
    v("rootCause", r.RootCause);
    v("ownerKind", r.OwnerKind, json::omit_empty);
    v("ownerName", r.OwnerName, json::omit_empty);
    v("nodeName", r.NodeName, json::omit_empty);
    // The six lists carry no `omit_empty`: a pod without events still gets "events":[].
    v("conditions", conditions);
    v("containers", containers);
    v("events", events);
    v("evidence", evidence);
    v("suggestedCommands", commands);
    v("suggestedFixes", fixes);
  }
};

// Parameters are taken by value so that the coroutine frame owns them across the `co_await`;
// references could dangle once the caller has returned.
asio::awaitable<ipc::HandlerReply> diagnose(ServicePtr service, CallContext ctx, std::string params) {
  // A decoding or checking failure ends here with invalid_params, before the service is asked.
  auto p = params::decode<DiagnoseParams>(params, params::Decode::strict);
  if (!p) co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, p.error().text()});
  auto result = co_await service->async_Diagnose(ctx, p->contextName, p->ns, p->podName);
  if (!result) {
    // The code and prefixed message given here are for errors without a mapping of their own. A
    // failed pod read gets both, while missing names answer -32602 and a missing snapshot -32603,
    // each with its own text.
    co_return ipc::HandlerReply::with_error(*MapError(result.error(), std::string(ipc::codes::connection_failed),
                                                      "Failed to diagnose pod: " + result.error().text()));
  }
  co_return ipc::HandlerReply::with_result(json::to_value(DiagnoseResponse{&*result}));
}

}  // namespace

void RegisterHandlers(ipc::Server& server, ServicePtr service) {
  // The lambda is no coroutine itself: it copies `service` into the frame of `diagnose`, so
  // nothing reads its capture after a suspension. The capture keeps the service alive as long as
  // the handler is held.
  Register(server, "pods.diagnose", 20s, [service](CallContext ctx, std::string params) {
    return diagnose(service, std::move(ctx), std::move(params));
  });
}

}  // namespace lumavane::rpc::diagnosis
