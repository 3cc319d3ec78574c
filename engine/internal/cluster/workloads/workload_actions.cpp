/*
 * Carries out a restart, scale or delete of one named object through the client of the caller's
 * context. async_WorkloadAction turns away a verb or count it cannot use, builds the object's path
 * and hands over to one of two helpers, for a patch or for a delete. Both helpers look up the
 * client, await the request and wrap a failure with the verb, the kind's word and the name. A
 * success drops the context's cached overviews; a failure returns before that, so what is cached
 * stays.
 */
#include "cluster/workloads/workload_actions.hpp"

#include <chrono>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "cluster/workloads/restart_annotation.hpp"
#include "kube/rest/request_options.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

std::string text_of(std::string_view s) { return std::string(s); }

// Sends `body` as a patch of `path` (the object or its scale sub-resource).
// No resourceVersion goes with it, so the controller's own writes (status,
// observed generation) in between cannot make it fail with a conflict.
asio::awaitable<Status> async_patch_field(Manager& manager, CallContext ctx, const ScalableActionParams& p,
                                          const WorkloadKind& kind, Verb verb, kube::ResourcePath path,
                                          kube::PatchType type, std::string body) {
  auto client = manager.GetClientForContext(p.contextName);
  if (!client) co_return std::move(client).error();
  const kube::WriteOptions options;
  auto patched = co_await client->client->async_patch(ctx, std::move(path), type, std::move(body), options);
  if (!patched) {
    co_return Error::wrap(std::move(patched).error(),
                          "failed to " + text_of(verb_word(verb)) + " " + text_of(kind.word) + " " + p.name);
  }
  manager.InvalidateOverviewCache(p.contextName);
  co_return Status{};
}

// For 3 the body is {"spec":{"replicas":3}}. In a JSON merge patch the members left out stay as
// they are.
std::string replicas_patch(std::int64_t replicas) {
  bj::object spec;
  spec["replicas"] = replicas;
  bj::object patch;
  patch["spec"] = std::move(spec);
  return bj::serialize(patch);
}

asio::awaitable<Status> async_delete(Manager& manager, CallContext ctx, const ScalableActionParams& p,
                                     const WorkloadKind& kind) {
  auto client = manager.GetClientForContext(p.contextName);
  if (!client) co_return std::move(client).error();
  kube::DeleteOptions options;
  // A job has "Background" here, so its pods are collected after it instead of being orphaned.
  options.propagation_policy = std::string(kind.delete_propagation);
  auto deleted = co_await client->client->async_delete(ctx, kind.path().in(p.ns).named(p.name), options);
  if (!deleted)
    co_return Error::wrap(std::move(deleted).error(), "failed to delete " + text_of(kind.word) + " " + p.name);
  manager.InvalidateOverviewCache(p.contextName);
  co_return Status{};
}

}  // namespace

asio::awaitable<Status> async_WorkloadAction(Manager& manager, CallContext ctx, const WorkloadKind& kind, Verb verb,
                                             ScalableActionParams params) {
  // Suspend, resume and trigger are refused even for a kind that takes them, because the switch
  // below sends every verb other than restart and scale to the delete.
  const bool generic = verb == Verb::restart || verb == Verb::scale || verb == Verb::remove;
  if (!generic || !kind.takes(verb)) {
    co_return Error(text_of(kind.resource) + " cannot be asked to " + text_of(verb_word(verb)));
  }
  const auto path = kind.path().in(params.ns).named(params.name);
  switch (verb) {
    case Verb::restart: {
      // The patch kubectl's rollout restart sends.
      auto body = restartPatch(std::chrono::system_clock::now());
      co_return co_await async_patch_field(manager, std::move(ctx), params, kind, verb, path,
                                           kube::PatchType::strategic_merge, std::move(body));
    }
    case Verb::scale: {
      // Absence is ruled out first, since the next check and the patch dereference the count.
      if (!params.replicas) co_return Error("replicas is required");
      if (*params.replicas < 0) co_return Error("replicas must be zero or greater");
      if (auto range = replicasOutOfRange(params)) co_return Error(*range);
      // Through the scale sub-resource, as kubectl scale does: it changes
      // spec.replicas and nothing else.
      auto body = replicas_patch(*params.replicas);
      auto scale = path.sub("scale");
      co_return co_await async_patch_field(manager, std::move(ctx), params, kind, verb, std::move(scale),
                                           kube::PatchType::json_merge, std::move(body));
    }
    // Only remove gets here; the check at the top has turned away the other verbs.
    default:
      co_return co_await async_delete(manager, std::move(ctx), params, kind);
  }
}

}  // namespace lumavane::cluster::workloads
