#include "cluster/workloads/workload_actions.hpp"

#include <chrono>
#include <string>

#include <boost/json/object.hpp>

#include "cluster/workloads/restart_annotation.hpp"

namespace lumavane::cluster::workloads {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

std::string text_of(std::string_view s) { return std::string(s); }

// Reads the object, lets `change` edit it in memory, and writes it back
// whole with the resourceVersion that was read.
template <class Change>
asio::awaitable<Status> async_read_modify_update(Manager& manager, CallContext ctx, const ScalableActionParams& p,
                                                 const WorkloadKind& kind, Verb verb, Change change) {
  auto client = manager.GetClientForContext(p.contextName);
  if (!client) co_return std::move(client).error();
  const auto path = kind.path().in(p.ns).named(p.name);
  auto obj = co_await client->client->async_get(ctx, path);
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get " + text_of(kind.word) + " " + p.name);
  const std::string what = "failed to " + text_of(verb_word(verb)) + " " + text_of(kind.word) + " " + p.name;
  if (auto changed = change(*obj); !changed) co_return Error::wrap(std::move(changed).error(), what);
  auto updated = co_await client->client->async_update(ctx, path, std::move(*obj));
  if (!updated) co_return Error::wrap(std::move(updated).error(), what);
  manager.InvalidateOverviewCache(p.contextName);
  co_return Status{};
}

Status set_replicas(bj::value& obj, std::int64_t replicas) {
  auto* o = obj.if_object();
  if (!o) return Error("the object is not a JSON object");
  auto& spec = (*o)["spec"];
  if (!spec.is_object()) spec = bj::object();
  spec.get_object()["replicas"] = replicas;
  return {};
}

asio::awaitable<Status> async_delete(Manager& manager, CallContext ctx, const ScalableActionParams& p,
                                     const WorkloadKind& kind) {
  auto client = manager.GetClientForContext(p.contextName);
  if (!client) co_return std::move(client).error();
  kube::DeleteOptions options;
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
  const bool generic = verb == Verb::restart || verb == Verb::scale || verb == Verb::remove;
  if (!generic || !kind.takes(verb)) {
    co_return Error(text_of(kind.resource) + " cannot be asked to " + text_of(verb_word(verb)));
  }
  switch (verb) {
    case Verb::restart:
      co_return co_await async_read_modify_update(manager, std::move(ctx), params, kind, verb, [](bj::value& obj) {
        return stampRestart(obj, std::chrono::system_clock::now());
      });
    case Verb::scale: {
      if (!params.replicas) co_return Error("replicas is required");
      if (*params.replicas < 0) co_return Error("replicas must be zero or greater");
      if (auto range = replicasOutOfRange(params)) co_return Error(*range);
      const auto replicas = *params.replicas;
      co_return co_await async_read_modify_update(manager, std::move(ctx), params, kind, verb,
                                                  [replicas](bj::value& obj) { return set_replicas(obj, replicas); });
    }
    default:
      co_return co_await async_delete(manager, std::move(ctx), params, kind);
  }
}

}  // namespace lumavane::cluster::workloads
