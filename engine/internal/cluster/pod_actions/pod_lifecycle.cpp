/*
 * Deletes pods, and restarts them by deleting and, for pods without an owner, creating them again.
 * async_RestartPod reads the pod first, because the owner check, the grace period, the uid and the
 * new copy all come from that snapshot. For an ownerless pod it then waits in async_wait_gone
 * until the name is free and creates the copy. The wait and the create run on time limits of their
 * own, and the manager's overview cache is dropped after each successful change.
 */
#include "cluster/pod_actions/pod_lifecycle.hpp"

#include <algorithm>
#include <chrono>

#include "cluster/pod_actions/pause.hpp"
#include "cluster/pod_actions/restart_copy.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::pod_actions {

namespace asio = boost::asio;
namespace bj = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr auto kGonePoll = 250ms;
// What a kubelet may take beyond the grace period to report the pod gone.
constexpr auto kGoneMargin = 5s;
// Caps the wait however long the grace period is: a pod with 600 seconds of grace would ask for
// 605 and gets 120.
constexpr auto kLongestGoneWait = 2min;
constexpr std::int64_t kDefaultGraceSeconds = 30;
constexpr auto kCreateDeadline = 10s;

kube::ResourcePath pod_path(const std::string& ns, const std::string& name) {
  return kube::ResourcePath::core("pods").in(ns).named(name);
}

const bj::value* member(const bj::value& v, std::string_view key) {
  return v.is_object() ? v.get_object().if_contains(key) : nullptr;
}

// Gives an empty string when the pod carries no uid, so two pods without one compare as the same
// pod.
std::string uid_of(const bj::value& pod) {
  const auto* meta = member(pod, "metadata");
  const auto* uid = meta ? member(*meta, "uid") : nullptr;
  return uid && uid->is_string() ? std::string(uid->get_string()) : std::string();
}

// An empty ownerReferences array counts as no owner, the same as a missing one.
bool has_owner(const bj::value& pod) {
  const auto* meta = member(pod, "metadata");
  const auto* owners = meta ? member(*meta, "ownerReferences") : nullptr;
  return owners && owners->is_array() && !owners->get_array().empty();
}

// A negative value is raised to 0, and a missing or non-integer one becomes 30, so the result can
// go straight into a duration.
std::int64_t grace_seconds(const bj::value& pod) {
  const auto* spec = member(pod, "spec");
  const auto* grace = spec ? member(*spec, "terminationGracePeriodSeconds") : nullptr;
  return grace && grace->is_int64() ? std::max<std::int64_t>(0, grace->get_int64()) : kDefaultGraceSeconds;
}

// Until the old pod is gone: not found, or a pod of another uid holds the name.
asio::awaitable<Status> async_wait_gone(kube::Client& client, CallContext ctx, kube::ResourcePath path,
                                        std::string old_uid) {
  std::optional<Error> last;
  for (;;) {
    auto got = co_await client.async_get(ctx, path);
    if (!got && kube::is_not_found(got.error())) co_return Status{};
    if (got && uid_of(*got) != old_uid) co_return Status{};
    // A read that fails for another reason than not found does not end the wait; the error is kept
    // in case the time runs out.
    if (!got) last = std::move(got).error();
    if (!co_await async_pause(ctx, kGonePoll)) break;
  }
  // A kept error is reported as the cause only if it says more than that time ran out; otherwise
  // the plain deadline error is used.
  if (last && !is_deadline_or_cancel(*last))
    co_return Error::wrap(std::move(*last), "the old pod is still terminating");
  co_return Error::wrap(deadline_exceeded_error(), "the old pod is still terminating");
}

}  // namespace

asio::awaitable<Status> async_DeletePod(cluster::Manager& manager, CallContext ctx, DeletePodParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  kube::DeleteOptions options;
  options.grace_period_seconds = params.gracePeriodSeconds;
  auto deleted = co_await client->client->async_delete(ctx, pod_path(params.ns, params.podName), options);
  if (!deleted) co_return Error::wrap(std::move(deleted).error(), "failed to delete pod " + params.podName);
  manager.InvalidateOverviewCache(params.contextName);
  co_return Status{};
}

asio::awaitable<Status> async_RestartPod(cluster::Manager& manager, CallContext ctx, RestartPodParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto path = pod_path(params.ns, params.podName);
  // Must come before the delete: once the pod is gone, there is nothing left to copy from.
  auto pod = co_await client->client->async_get(ctx, path);
  if (!pod) co_return Error::wrap(std::move(pod).error(), "failed to inspect pod " + params.podName + " for restart");
  auto deleted = co_await client->client->async_delete(ctx, path);
  if (!deleted) co_return Error::wrap(std::move(deleted).error(), "failed to terminate pod " + params.podName);
  manager.InvalidateOverviewCache(params.contextName);
  // An owned pod is left to its controller to replace; creating a copy here as well would add a
  // second pod.
  if (has_owner(*pod)) co_return Status{};

  // The name stays taken until the old pod is gone, and a create before
  // that is refused; the wait may outlast the request's own deadline.
  CallContext::Clock::duration limit = std::chrono::seconds(grace_seconds(*pod)) + kGoneMargin;
  // The longer of the two limits wins, then the cap applies. With 30 seconds of grace the base is
  // 35 seconds; a caller with 60 seconds left raises it to 60, and one with 10 left keeps 35.
  if (auto left = ctx.remaining()) limit = std::max(limit, *left);
  limit = std::min<CallContext::Clock::duration>(limit, kLongestGoneWait);
  const std::string what = "pod " + params.podName + " was deleted but not re-created";
  auto wait_ctx = CallContext::with_timeout(limit);
  // On failure the pod is already deleted and nothing replaces it, which is why the error is
  // wrapped in text that says so.
  if (auto gone = co_await async_wait_gone(*client->client, wait_ctx, path, uid_of(*pod)); !gone) {
    co_return Error::wrap(std::move(gone).error(), what);
  }
  bj::value copy = restart_copy(*pod);
  // A fresh limit, so a wait that used up nearly all its time does not starve the create.
  auto create_ctx = CallContext::with_timeout(kCreateDeadline);
  auto collection = kube::ResourcePath::core("pods").in(params.ns);
  auto created = co_await client->client->async_create(create_ctx, collection, std::move(copy));
  if (!created) co_return Error::wrap(std::move(created).error(), what);
  // Needed a second time: an overview cached during the wait would not show the new pod.
  manager.InvalidateOverviewCache(params.contextName);
  co_return Status{};
}

}  // namespace lumavane::pod_actions
