#include "adapters/outbound/kubernetes/gitops_adapter.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "cluster/config/config_storage.hpp"
#include "cluster/generic/generic.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/list_items.hpp"
#include "domain/shared/text.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace dg = domain::gitops;
namespace generic = cluster::generic;
using application::gitops::LiveRead;
using cluster::config::quoted;

namespace {

Error noManager() { return Error("kubernetes manager is not configured"); }

// One object to read: where its answer goes and where it lives.
struct Planned {
  std::size_t index = 0;
  std::string apiVersion, kind, name;
  std::string ns;  // the namespace read; "" cluster-wide
  generic::GenericResourceTarget target;
};

// A single read, or a list of one collection that answers several.
struct Unit {
  std::vector<Planned> reads;
  bool list = false;
};

// What the readers of one call share. They all run on the caller's
// executor, one at a time, so nothing here needs a lock.
struct ReadState {
  cluster::Manager* manager;
  CallContext ctx;
  std::string contextName;
  std::vector<Unit> work;
  std::size_t next = 0;
  std::vector<LiveRead> out;
};

dg::LiveResource located(const Planned& p) {
  dg::LiveResource live;
  live.Resource = p.target.GVR.Resource;
  live.Namespace = p.ns;
  return live;
}

asio::awaitable<void> readOne(ReadState& s, const Planned& p) {
  auto& out = s.out[p.index];
  if (auto ended = s.ctx.err()) {
    out.error = *ended;
    co_return;
  }
  generic::GenericResourceRef ref{p.apiVersion, p.kind, p.target.GVR.Resource, p.name, p.ns};
  auto object = co_await generic::async_GetGenericResource(*s.manager, s.ctx, s.contextName, std::move(ref));
  if (!object) {
    out.live = located(p);
    if (!kube::is_not_found(object.error())) {
      out.error = Error::wrap(std::move(object).error(), "failed to read " + p.kind + " " + quoted(p.name));
    }
    co_return;
  }
  if (!object->is_object()) {
    out.live = located(p);
    out.error = Error("live " + p.kind + " " + quoted(p.name) + " returned an empty object");
    co_return;
  }
  out.live = gitops_rules::liveResource(std::move(object->as_object()), p.target.GVR.Resource, p.ns);
}

// False when the list could not be read; the objects are then read one by one.
asio::awaitable<bool> listCollection(ReadState& s, const Unit& unit) {
  if (s.ctx.done()) co_return false;
  auto client = s.manager->GetClientForContext(s.contextName);
  if (!client) co_return false;
  const auto& first = unit.reads.front();
  const auto& gvr = first.target.GVR;
  auto path = kube::ResourcePath::of(gvr.Group, gvr.Version, gvr.Resource);
  if (first.target.Namespaced) path = path.in(first.ns);

  std::map<std::string, std::size_t, std::less<>> wanted;
  for (std::size_t i = 0; i < unit.reads.size(); ++i) wanted.emplace(unit.reads[i].name, i);
  std::vector<std::optional<bj::object>> found(unit.reads.size());
  cluster::rows::ItemFn keep = [&](const bj::value& item) {
    const auto* o = item.if_object();
    const auto* meta = o ? o->if_contains("metadata") : nullptr;
    const auto* name = meta && meta->is_object() ? meta->get_object().if_contains("name") : nullptr;
    if (!name || !name->is_string()) return;
    auto it = wanted.find(std::string_view(name->get_string()));
    if (it == wanted.end()) return;
    // The item's memory ends with the call: copy into storage of its own.
    found[it->second].emplace(*o, bj::storage_ptr());
  };
  auto listed = co_await cluster::rows::async_list_items(*client->client, s.ctx, std::move(path), std::move(keep));
  if (!listed) co_return false;
  // Items of a list carry no kind or apiVersion of their own; a read of one
  // object does.
  const auto apiVersion = gvr.Group.empty() ? gvr.Version : gvr.Group + "/" + gvr.Version;
  for (std::size_t i = 0; i < unit.reads.size(); ++i) {
    const auto& p = unit.reads[i];
    auto& out = s.out[p.index];
    if (!found[i]) {
      out.live = located(p);
      continue;
    }
    auto& object = *found[i];
    if (!object.contains("apiVersion")) object["apiVersion"] = apiVersion;
    if (!object.contains("kind")) object["kind"] = p.kind;
    out.live = gitops_rules::liveResource(std::move(object), gvr.Resource, p.ns);
  }
  co_return true;
}

asio::awaitable<void> readWorker(ReadState& s) {
  while (s.next < s.work.size()) {
    const auto& unit = s.work[s.next++];
    if (unit.list && co_await listCollection(s, unit)) continue;
    for (const auto& p : unit.reads) co_await readOne(s, p);
  }
}

}  // namespace

namespace gitops_rules {

dg::LiveResource liveResource(bj::object object, std::string resource, std::string ns) {
  if (auto* meta = object.if_contains("metadata"); meta && meta->is_object()) meta->as_object().erase("managedFields");
  object.erase("status");
  dg::LiveResource live;
  live.Resource = std::move(resource);
  live.Namespace = std::move(ns);
  live.Found = true;
  live.Object = std::move(object);
  return live;
}

}  // namespace gitops_rules

asio::awaitable<Result<std::string>> GitOpsAdapter::async_CurrentContext(CallContext ctx) {
  if (auto ended = ctx.err()) co_return *ended;
  if (!manager_) co_return noManager();
  co_return shared::TrimSpace(manager_->GetCurrentContext());
}

asio::awaitable<std::vector<LiveRead>> GitOpsAdapter::async_Read(CallContext ctx, std::string contextName,
                                                                 std::vector<dg::Ref> refs) {
  ReadState s{manager_, ctx, std::move(contextName), {}, 0, std::vector<LiveRead>(refs.size())};
  if (!manager_) {
    for (auto& r : s.out) r.error = noManager();
    co_return std::move(s.out);
  }
  // Each kind is resolved once; kept discovery makes that free after the first.
  std::map<std::pair<std::string, std::string>, Result<generic::GenericResourceTarget>> resolved;
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::size_t> collections;
  std::map<std::tuple<std::string, std::string, std::string, std::string, std::string>, std::size_t> objects;
  std::vector<std::pair<std::size_t, std::size_t>> again;  // a later reference, the first of its object
  std::vector<Unit> grouped;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    auto& out = s.out[i];
    if (auto ended = ctx.err()) {
      out.error = *ended;
      continue;
    }
    Planned p;
    p.index = i;
    p.apiVersion = shared::TrimSpace(refs[i].APIVersion);
    p.kind = shared::TrimSpace(refs[i].Kind);
    p.name = shared::TrimSpace(refs[i].Name);
    p.ns = shared::TrimSpace(refs[i].Namespace);
    auto key = std::make_pair(p.apiVersion, p.kind);
    auto it = resolved.find(key);
    if (it == resolved.end()) {
      // By kind; every coroutine argument here is a named value.
      const std::string byKind;
      auto target = co_await generic::async_ResolveGenericResource(*manager_, ctx, s.contextName, p.apiVersion, p.kind,
                                                                   byKind, p.ns);
      it = resolved.emplace(std::move(key), std::move(target)).first;
    }
    if (!it->second) {
      out.error =
          Error::wrap(it->second.error(), "failed to resolve " + p.apiVersion + " " + p.kind + " " + quoted(p.name));
      continue;
    }
    p.target = *it->second;
    if (p.target.Namespaced) {
      if (p.ns.empty()) p.ns = "default";
    } else if (!p.ns.empty()) {
      out.live = dg::LiveResource{p.target.GVR.Resource, "", false, {}};
      out.error = Error("resource " + p.apiVersion + " " + p.kind + " is cluster-scoped and cannot use namespace " +
                        quoted(p.ns));
      continue;
    }
    const auto& gvr = p.target.GVR;
    // One object named twice (without a namespace and in "default", say) is
    // read once, for both.
    auto [first, fresh] = objects.try_emplace({gvr.Group, gvr.Version, gvr.Resource, p.ns, p.name}, i);
    if (!fresh) {
      again.emplace_back(i, first->second);
      continue;
    }
    auto [at, added] = collections.try_emplace({gvr.Group, gvr.Version, gvr.Resource, p.ns}, grouped.size());
    if (added) grouped.emplace_back();
    grouped[at->second].reads.push_back(std::move(p));
  }
  for (auto& unit : grouped) {
    if (unit.reads.size() >= limits_.list_from) {
      unit.list = true;
      s.work.push_back(std::move(unit));
      continue;
    }
    for (auto& p : unit.reads) {
      Unit single;
      single.reads.push_back(std::move(p));
      s.work.push_back(std::move(single));
    }
  }

  const auto workers = std::min(std::max<std::size_t>(limits_.parallel_reads, 1), s.work.size());
  if (workers > 0) {
    auto ex = co_await asio::this_coro::executor;
    using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
    std::vector<Op> ops;
    ops.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) ops.push_back(asio::co_spawn(ex, readWorker(s), asio::deferred));
    auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                 .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    for (auto& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  for (const auto& [later, first] : again) s.out[later] = s.out[first];
  co_return std::move(s.out);
}

std::shared_ptr<GitOpsAdapter> NewGitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits) {
  return std::make_shared<GitOpsAdapter>(manager, limits);
}

}  // namespace lumavane::kubernetes
