#include "cluster/pod_actions/debug_container.hpp"

#include <boost/json.hpp>

#include "cluster/pod_actions/debug_container_name.hpp"
#include "cluster/pod_actions/debug_container_reuse.hpp"
#include "cluster/pod_actions/debug_container_state.hpp"
#include "cluster/pod_actions/pause.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::pod_actions {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

bj::object debug_container(const std::string& name, const LaunchDebugContainerParams& p) {
  bj::object c;
  c["name"] = name;
  c["image"] = p.image.empty() ? kDefaultDebugImage : p.image;
  c["command"] = bj::array{"sh"};
  c["stdin"] = true;
  c["tty"] = true;
  c["terminationMessagePolicy"] = "File";
  c["imagePullPolicy"] = "IfNotPresent";
  // As given: the name of a container of the pod, not the label form.
  if (!p.targetContainer.empty()) c["targetContainerName"] = p.targetContainer;
  return c;
}

Status append_debug_container(bj::value& pod, bj::object container) {
  auto* o = pod.if_object();
  if (!o) return Error("the pod is not a JSON object");
  auto& spec = (*o)["spec"];
  if (!spec.is_object()) spec = bj::object();
  auto& list = spec.get_object()["ephemeralContainers"];
  if (!list.is_array()) list = bj::array();
  list.get_array().push_back(std::move(container));
  return {};
}

std::int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

asio::awaitable<Result<LaunchDebugContainerResult>> async_LaunchDebugContainer(cluster::Manager& manager,
                                                                               CallContext ctx,
                                                                               LaunchDebugContainerParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto path = kube::ResourcePath::core("pods").in(params.ns).named(params.podName);
  auto pod = co_await client->client->async_get(ctx, path);
  if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to fetch pod " + params.podName);

  if (auto active = reusable_debug_container(*pod, params.targetContainer)) {
    LaunchDebugContainerResult reused{*active, "Reusing active debug container '" + *active + "'"};
    co_return reused;
  }

  const std::string name =
      debug_container_name(params.targetContainer, unix_seconds_now(), taken_container_names(*pod));
  if (auto appended = append_debug_container(*pod, debug_container(name, params)); !appended) {
    co_return Error::wrap(std::move(appended).error(), "failed to attach ephemeral debug container");
  }
  // The resourceVersion read above goes with it: a launch racing another
  // on the same pod is refused as a conflict.
  const auto sub = path.sub("ephemeralcontainers");
  auto updated = co_await client->client->async_update(ctx, sub, std::move(*pod));
  if (!updated) co_return Error::wrap(std::move(updated).error(), "failed to attach ephemeral debug container");

  const auto wait = ctx.child(kDebugWaitLimit);
  while (co_await async_pause(wait, kDebugPollPeriod)) {
    auto now = co_await client->client->async_get(wait, path);
    if (!now) continue;  // the next look may succeed
    auto state = debug_launch_state(*now, name);
    if (state.state == DebugLaunch::ready) {
      manager.InvalidateOverviewCache(params.contextName);
      co_return LaunchDebugContainerResult{name, "Debug container '" + name + "' is ready"};
    }
    if (state.state == DebugLaunch::failed) co_return Error("debug container failed: " + state.reason);
  }
  manager.InvalidateOverviewCache(params.contextName);
  co_return LaunchDebugContainerResult{name, "Debug container '" + name + "' created (image pull in progress)"};
}

}  // namespace lumavane::pod_actions
