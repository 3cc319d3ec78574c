#pragma once
// The read side of pods: the pod list of a namespace, one pod's YAML view,
// a one-shot read of a container's log and the pod's recent events. None of
// them changes the cluster.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/summary/pod_event_item.hpp"
#include "cluster/summary/pod_summary.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::workloads {

// Rows in the API server's order, each written as compact JSON text as soon
// as its pod is read (its text is a fraction of the row as a JSON value), so
// that a list of thousands of pods is held once, small; items is null when
// there is no pod.
struct ListPodsResult {
  // The rows' text, comma-separated, in pieces of about a megabyte.
  std::vector<std::string> itemsText;
  std::size_t totalCount = 0;

  // The whole {"items", "totalCount"} object as JSON text in pieces; the
  // rows' pieces are moved, not copied.
  std::vector<std::string> take_text() &&;
};

struct PodLogsParams {
  std::string contextName;
  std::string ns;
  std::string podName;
  std::string container;       // "" lets the engine choose
  std::int64_t tailLines = 0;  // below 1 means 500
  bool previous = false;
  bool timestamps = false;
  std::optional<std::int64_t> sinceSeconds;  // none, 0 or below: no limit

  template <class V>
  static void members(V& v, PodLogsParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("podName", p.podName);
    v("container", p.container);
    v("tailLines", p.tailLines);
    v("previous", p.previous);
    v("timestamps", p.timestamps);
    v("sinceSeconds", p.sinceSeconds);
  }
  template <class C>
  static void checks(C& c, const PodLogsParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("podName", p.podName);
    c.optional_name("container", p.container, c.dns1123_label);
  }
};

struct PodLogsResult {
  std::string logs;
  std::string container;
  std::vector<std::string> containers;
};

struct PodEventsResult {
  std::vector<summary::PodEventItem> events;  // null on the wire when empty
};

inline constexpr std::int64_t kDefaultTailLines = 500;
inline constexpr std::int64_t kPodEventsLimit = 30;

boost::asio::awaitable<Result<ListPodsResult>> async_ListPods(Manager& manager, CallContext ctx,
                                                              std::string contextName, std::string ns);
boost::asio::awaitable<Result<PodYamlResult>> async_GetPodYaml(Manager& manager, CallContext ctx,
                                                               std::string contextName, std::string ns,
                                                               std::string podName);
boost::asio::awaitable<Result<PodLogsResult>> async_GetPodLogs(Manager& manager, CallContext ctx, PodLogsParams params);
// A refused or failed event list is the error: never an empty answer.
boost::asio::awaitable<Result<PodEventsResult>> async_GetPodEvents(Manager& manager, CallContext ctx,
                                                                   std::string contextName, std::string ns,
                                                                   std::string podName);

// The names a pod's log can be read from: app containers, then init
// containers, each in spec order.
std::vector<std::string> podContainerNames(const boost::json::value& pod);
// "involvedObject.name=<pod>,involvedObject.kind=Pod" with the name escaped
// for a field selector.
std::string podEventsSelector(std::string_view podName);

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ListPodsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodLogsResult& r);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const PodEventsResult& r);

}  // namespace lumavane::cluster::workloads
