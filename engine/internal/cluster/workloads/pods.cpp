#include "cluster/workloads/pods.hpp"

#include "kube/rest/server_messages.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/pod_batches.hpp"
#include "cluster/summary/fields.hpp"
#include "cluster/summary/pod_message.hpp"
#include "cluster/workloads/row_fields.hpp"
#include "json/write_encoded.hpp"
#include "kube/protobuf/json_form.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;
using kube::ResourcePath;

namespace {

// What a one-shot log read may hold; the tail of 500 lines keeps ordinary
// answers far below it.
constexpr std::size_t kLogBodyLimit = 64u * 1024 * 1024;

ResourcePath pod_path(const std::string& ns, const std::string& name) {
  return ResourcePath::core("pods").in(ns).named(name);
}

kube::Query log_query(const PodLogsParams& p, const std::string& container) {
  kube::Query q;
  if (!container.empty()) q.add("container", container);
  if (p.previous) q.add("previous", "true");
  if (p.timestamps) q.add("timestamps", "true");
  if (p.sinceSeconds && *p.sinceSeconds > 0) q.add("sinceSeconds", std::to_string(*p.sinceSeconds));
  q.add("tailLines", std::to_string(p.tailLines >= 1 ? p.tailLines : kDefaultTailLines));
  return q;
}

}  // namespace

std::vector<std::string> podContainerNames(const bj::value& pod) {
  std::vector<std::string> names;
  for (auto list : {"containers", "initContainers"}) {
    if (const auto* containers = summary::array_at(pod, {"spec", list})) {
      for (const auto& c : *containers) names.push_back(summary::string_at(c, {"name"}));
    }
  }
  return names;
}

std::string podEventsSelector(std::string_view podName) {
  // A field selector value escapes its own separators.
  std::string escaped;
  for (char c : podName) {
    if (c == '\\' || c == ',' || c == '=') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "involvedObject.name=" + escaped + ",involvedObject.kind=Pod";
}

asio::awaitable<Result<ListPodsResult>> async_ListPods(Manager& manager, CallContext ctx, std::string contextName,
                                                       std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  ns = list_namespace(std::move(ns));
  // Every namespace: the read the overview and the pod watch share.
  PodsReadPtr read;
  if (ns.empty()) {
    auto all = co_await manager.async_all_pods(ctx, client->context, AllPodReads::Reader::page_list);
    if (!all) co_return Error::wrap(std::move(all).error(), "failed to list pods");
    read = std::move(*all);
  } else {
    auto own = co_await async_read_pods(*client->client, ctx, std::move(ns));
    if (!own) co_return Error::wrap(std::move(own).error(), "failed to list pods");
    read = std::make_shared<const PodsRead>(std::move(*own));
  }
  ListPodsResult result;
  result.totalCount = read->count;
  result.itemsText.reserve(2 * read->rows.size());
  for (const auto& piece : read->rows) {
    if (!result.itemsText.empty()) result.itemsText.emplace_back(",");
    result.itemsText.push_back(piece);
  }
  // The versions the page holds once it has the answer, for the pod watch.
  manager.pod_versions().listed(client->context, read->versions, read->version);
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetPodYaml(Manager& manager, CallContext ctx, std::string contextName,
                                                        std::string ns, std::string podName) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto pod = co_await client->client->async_get(ctx, pod_path(ns, podName));
  if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to get pod " + podName);
  co_return PodYamlResult{objectYaml(std::move(*pod), "Pod", "v1")};
}

asio::awaitable<Result<PodLogsResult>> async_GetPodLogs(Manager& manager, CallContext ctx, PodLogsParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  PodLogsResult result;
  if (!params.container.empty()) {
    result.container = params.container;
    result.containers = {params.container};
  } else {
    auto pod = co_await client->client->async_get(ctx, pod_path(params.ns, params.podName));
    if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to get pod " + params.podName);
    result.containers = podContainerNames(*pod);
    if (!result.containers.empty()) result.container = result.containers.front();
  }

  auto stream = co_await client->client->async_open_stream(ctx, pod_path(params.ns, params.podName).sub("log"),
                                                           log_query(params, result.container));
  if (!stream) {
    if (params.previous && kube::says_previous_log_missing(stream.error())) co_return result;
    co_return Error::wrap(std::move(stream).error(), "failed to open log stream");
  }
  auto body = co_await stream->async_read_all(kLogBodyLimit);
  if (!body) co_return Error::wrap(std::move(body).error(), "failed to read log stream");
  result.logs = std::move(*body);
  co_return result;
}

asio::awaitable<Result<PodEventsResult>> async_GetPodEvents(Manager& manager, CallContext ctx, std::string contextName,
                                                            std::string ns, std::string podName) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  kube::ListOptions options;
  options.field_selector = podEventsSelector(podName);
  options.limit = kPodEventsLimit;
  auto list = co_await rows::async_list_built_in_value(*client->client, ctx, ResourcePath::core("events").in(ns),
                                                       kube::pb::Event::default_instance(), options);
  if (!list) co_return Error::wrap(std::move(list).error(), "failed to list events of pod " + podName);
  PodEventsResult result;
  for (const auto& event : summary::items_of(&*list)) result.events.push_back(summary::eventItemFromEvent(event));
  co_return result;
}

std::vector<std::string> ListPodsResult::take_text() && {
  std::vector<std::string> out;
  out.reserve(itemsText.size() + 2);
  if (totalCount == 0) {
    out.push_back(R"({"items":null)");
  } else {
    out.push_back(R"({"items":[)");
    for (auto& p : itemsText) out.push_back(std::move(p));
    out.push_back("]");
  }
  out.push_back(R"(,"totalCount":)" + std::to_string(totalCount) + "}");
  itemsText.clear();
  return out;
}

void tag_invoke(bj::value_from_tag, bj::value& out, const ListPodsResult& r) {
  std::string text;
  for (auto& p : ListPodsResult(r).take_text()) text += p;
  out = bj::parse(text);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const PodLogsResult& r) {
  bj::array containers;
  for (const auto& c : r.containers) containers.emplace_back(c);
  out = bj::object{{"logs", r.logs}, {"container", r.container}, {"containers", std::move(containers)}};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const PodEventsResult& r) {
  bj::object o;
  if (r.events.empty()) {
    o["events"] = nullptr;
  } else {
    bj::array events;
    for (const auto& e : r.events) events.push_back(bj::value_from(e));
    o["events"] = std::move(events);
  }
  out = std::move(o);
}

}  // namespace lumavane::cluster::workloads
