/*
 * Reads the live objects that references name and tries manifests as dry runs, answering both in
 * the order asked. A read resolves each kind, groups the references by collection and makes each
 * group one list or several single reads. A dry run first loads the schemas that client-side
 * patches need, then sends each patch and reads the object again if it has changed. In both, a few
 * coroutines draw work from a shared index in a state object that outlives them. An ordinary
 * failure goes to its own slot, so the other objects still get answers.
 */
#include "adapters/outbound/kubernetes/gitops_adapter.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "adapters/outbound/kubernetes/context_client.hpp"
#include "cluster/config/config_storage.hpp"
#include "cluster/generic/generic.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/list_items.hpp"
#include "domain/gitops/apply_check.hpp"
#include "domain/shared/text.hpp"
#include "json/write.hpp"
#include "kube/apply/patch_schema.hpp"
#include "kube/apply/three_way.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/resource_path.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace dg = domain::gitops;
namespace generic = cluster::generic;
using application::gitops::DryRunOutcome;
using application::gitops::DryRunRequest;
using application::gitops::LiveRead;
using cluster::config::quoted;
namespace http = boost::beast::http;

namespace {

Error noManager() { return Error("kubernetes manager is not configured"); }

// One object to read: where its answer goes and where it lives.
struct Planned {
  // Position in the caller's references and in the output; needed because grouping changes the
  // order of the work.
  std::size_t index = 0;
  std::string apiVersion, kind, name;
  std::string ns;  // the namespace read; "" cluster-wide
  generic::GenericResourceTarget target;
};

// A single read, or a list of one collection that answers several.
struct Unit {
  // In a list unit these share group, version, resource and namespace, so the first can stand for
  // all when the path is built.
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
  // Sized once, before the readers start, so a reader may hold a reference to its slot across an
  // await.
  std::vector<LiveRead> out;
};

kube::ResourcePath objectPath(const generic::GroupVersionResource& gvr, const std::string& ns, std::string name) {
  auto path = kube::ResourcePath::of(gvr.Group, gvr.Version, gvr.Resource);
  if (!ns.empty()) path = path.in(ns);
  return path.named(std::move(name));
}

// The answer when there is no object to show: where it was looked for, with Found not set.
dg::LiveResource located(const Planned& p) {
  dg::LiveResource live;
  live.Resource = p.target.GVR.Resource;
  live.Namespace = p.ns;
  return live;
}

asio::awaitable<void> readOne(ReadState& s, const Planned& p) {
  auto& out = s.out[p.index];
  // Once the call has ended, the units still waiting pass through here without asking the server,
  // and each slot gets the reason.
  if (auto ended = s.ctx.err()) {
    out.error = *ended;
    co_return;
  }
  auto client = s.manager->GetClientForContext(s.contextName);
  if (!client) {
    out.live = located(p);
    out.error = std::move(client).error();
    co_return;
  }
  // Read by the client itself: the managed fields are kept.
  auto object = co_await client->client->async_get(s.ctx, objectPath(p.target.GVR, p.ns, p.name));
  if (!object) {
    out.live = located(p);
    // Not found is an answer and not a failure: the slot keeps the location and no error, as for
    // an object that is yet to be created.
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
  // Returning false sends each object to readOne, which writes the reason into its slot; a missing
  // client below is reported the same way.
  if (s.ctx.done()) co_return false;
  auto client = s.manager->GetClientForContext(s.contextName);
  if (!client) co_return false;
  const auto& first = unit.reads.front();
  const auto& gvr = first.target.GVR;
  auto path = kube::ResourcePath::of(gvr.Group, gvr.Version, gvr.Resource);
  if (first.target.Namespaced) path = path.in(first.ns);

  // From name to position in the unit. async_Read has already set repeated objects aside, so no
  // name comes twice and emplace drops none. std::less<> allows the search by string_view below.
  std::map<std::string, std::size_t, std::less<>> wanted;
  for (std::size_t i = 0; i < unit.reads.size(); ++i) wanted.emplace(unit.reads[i].name, i);
  // Results wait here until the whole list has been read. A list that breaks off halfway then
  // leaves s.out untouched for the single reads that follow.
  std::vector<std::optional<bj::object>> found(unit.reads.size());
  cluster::rows::ItemFn keep = [&](const bj::value& item) {
    const auto* o = item.if_object();
    const auto* meta = o ? o->if_contains("metadata") : nullptr;
    const auto* name = meta && meta->is_object() ? meta->get_object().if_contains("name") : nullptr;
    if (!name || !name->is_string()) return;
    auto it = wanted.find(std::string_view(name->get_string()));
    // The list covers the whole collection, so objects nobody asked for are passed over.
    if (it == wanted.end()) return;
    // The item's memory ends with the call: copy into storage of its own.
    found[it->second].emplace(*o, bj::storage_ptr());
  };
  // The managed fields kept: they say whether an object was applied server-side.
  cluster::rows::ListShape whole;
  whole.skipped.clear();
  auto listed = co_await cluster::rows::async_list_items(*client->client, s.ctx, std::move(path), std::move(whole),
                                                         std::move(keep));
  if (!listed) co_return false;
  // Items of a list carry no kind or apiVersion of their own; a read of one
  // object does.
  const auto apiVersion = gvr.Group.empty() ? gvr.Version : gvr.Group + "/" + gvr.Version;
  for (std::size_t i = 0; i < unit.reads.size(); ++i) {
    const auto& p = unit.reads[i];
    auto& out = s.out[p.index];
    // Missing from a list read to its end means that the object does not exist: location only and
    // no error, as in readOne.
    if (!found[i]) {
      out.live = located(p);
      continue;
    }
    auto& object = *found[i];
    // Group "apps" with version "v1" gives "apps/v1"; the core group, which is empty, gives "v1".
    if (!object.contains("apiVersion")) object["apiVersion"] = apiVersion;
    if (!object.contains("kind")) object["kind"] = p.kind;
    out.live = gitops_rules::liveResource(std::move(object), gvr.Resource, p.ns);
  }
  co_return true;
}

// Takes units until none is left, so a slow read holds up one worker while the others go on.
asio::awaitable<void> readWorker(ReadState& s) {
  while (s.next < s.work.size()) {
    // The index moves on before the first await, so no two workers take the same unit. The list of
    // work does not change while they run, which keeps this reference valid.
    const auto& unit = s.work[s.next++];
    if (unit.list && co_await listCollection(s, unit)) continue;
    for (const auto& p : unit.reads) co_await readOne(s, p);
  }
}

// What the dry runs of one call share; like the readers, they run one at a
// time on the caller's executor.
struct DryRunState {
  std::shared_ptr<kube::Client> client;
  CallContext ctx;
  // Given anew to each schema request and each attempt at a dry run; it does not limit the call as
  // a whole.
  std::chrono::milliseconds timeout;
  std::vector<DryRunRequest> requests;
  std::size_t next = 0;
  std::vector<DryRunOutcome> out;
  // Per group version: the OpenAPI document, or why there is none.
  std::map<std::pair<std::string, std::string>, Result<std::shared_ptr<const kube::apply::GroupVersionSchema>>> schemas;
};

constexpr std::string_view kJsonAccept = "application/json";
// A dry run is tried again this many times when the object changed since
// it was read.
constexpr int kRetries = 2;

// "apps/v1" gives {"apps", "v1"}; "v1" has no slash, so it belongs to the core group and gives
// {"", "v1"}.
std::pair<std::string, std::string> groupVersion(const std::string& apiVersion) {
  const auto slash = apiVersion.find('/');
  if (slash == std::string::npos) return {"", apiVersion};
  return {apiVersion.substr(0, slash), apiVersion.substr(slash + 1)};
}

// Gives "" when the version or the metadata around it is missing or of another type.
std::string resourceVersion(const bj::object& object) {
  const auto* meta = object.if_contains("metadata");
  const auto* rv = meta && meta->is_object() ? meta->get_object().if_contains("resourceVersion") : nullptr;
  return rv && rv->is_string() ? std::string(rv->get_string()) : std::string();
}

// The OpenAPI documents of the group versions whose objects are tried with
// a client-side patch: the index once, then one document each.
asio::awaitable<void> loadSchemas(DryRunState& s) {
  std::set<std::pair<std::string, std::string>> wanted;
  for (const auto& r : s.requests) {
    // An empty field manager marks a client-side apply. In a server-side one the server does the
    // merging, so no schema is needed here.
    if (r.fieldManager.empty()) wanted.insert(groupVersion(r.ref.APIVersion));
  }
  if (wanted.empty()) co_return;
  const std::string root = "/openapi/v3";
  const std::string none;
  const auto indexCtx = s.ctx.child(s.timeout);
  auto index = co_await s.client->async_json_request(indexCtx, http::verb::get, root, none, kJsonAccept);
  for (const auto& gv : wanted) {
    // The index's keys: {"", "v1"} is looked up as "api/v1" and {"apps", "v1"} as "apis/apps/v1".
    const auto name = gv.first.empty() ? "api/" + gv.second : "apis/" + gv.first + "/" + gv.second;
    if (!index) {
      // The index is read once for all, so its error is stored under each group version, and each
      // request can then report it in its own slot.
      s.schemas.emplace(gv, Error::wrap(index.error(), "failed to read the server's OpenAPI index"));
      continue;
    }
    const auto* paths = index->is_object() ? index->get_object().if_contains("paths") : nullptr;
    const auto* entry = paths && paths->is_object() ? paths->get_object().if_contains(name) : nullptr;
    const auto* url = entry && entry->is_object() ? entry->get_object().if_contains("serverRelativeURL") : nullptr;
    // An entry whose address is not a path below /openapi/v3/ counts as no document.
    if (!url || !url->is_string() || !url->get_string().starts_with("/openapi/v3/")) {
      s.schemas.emplace(gv, Error("the server publishes no OpenAPI document for " + name));
      continue;
    }
    const std::string target(url->get_string());
    const auto docCtx = s.ctx.child(s.timeout);
    auto doc = co_await s.client->async_json_request(docCtx, http::verb::get, target, none, kJsonAccept);
    if (!doc) {
      s.schemas.emplace(gv, Error::wrap(std::move(doc).error(), "failed to read the OpenAPI document of " + name));
      continue;
    }
    s.schemas.emplace(gv, std::make_shared<const kube::apply::GroupVersionSchema>(std::move(*doc)));
  }
}

// The patch kubectl's client-side apply sends to turn `live` into what the
// manifest says; `type` says how it reads.
Result<bj::object> clientSidePatch(const kube::apply::GroupVersionSchema& doc, const DryRunRequest& req,
                                   const bj::object& live, kube::PatchType& type) {
  const auto gv = groupVersion(req.ref.APIVersion);
  // The base of the three-way merge. With a base of {a, b}, a manifest of {a} and a live object of
  // {a, b, c}, the patch removes b, which was applied before, and leaves c, which someone else
  // set. Without a base there is nothing to tell b from c.
  const auto original = dg::LastApplied(live, req.live.Namespace.empty());
  const auto modified = kube::apply::modified_configuration(req.applied);
  const bj::object* base = original ? &*original : nullptr;
  // A strategic merge can match list items by key, as the schema describes; the JSON merge used
  // for the other kinds replaces a list whole.
  if (doc.takes_strategic_merge(gv.first, gv.second, req.ref.Kind)) {
    type = kube::PatchType::strategic_merge;
    return kube::apply::strategic_three_way(base, modified, live, doc.kind(gv.first, gv.second, req.ref.Kind));
  }
  type = kube::PatchType::json_merge;
  return kube::apply::json_merge_three_way(base, modified, live);
}

// Tries one request and takes the answer only if it belongs to the version of the object in hand.
// Otherwise it reads the object again and starts over, until the attempts run out.
asio::awaitable<void> dryRunOne(DryRunState& s, std::size_t i) {
  const auto& req = s.requests[i];
  auto& out = s.out[i];
  if (auto ended = s.ctx.err()) {
    out.error = *ended;
    co_return;
  }
  const auto gv = groupVersion(req.ref.APIVersion);
  const auto path = objectPath({gv.first, gv.second, req.ref.Resource}, req.live.Namespace, req.ref.Name);
  const bool serverSide = !req.fieldManager.empty();
  const kube::apply::GroupVersionSchema* doc = nullptr;
  if (!serverSide) {
    auto it = s.schemas.find(gv);
    // Either no document was loaded for this group version or loading it failed; the end iterator
    // must be ruled out before the stored error is read.
    if (it == s.schemas.end() || !it->second) {
      out.error = it == s.schemas.end() ? Error("no OpenAPI document was read") : it->second.error();
      co_return;
    }
    doc = it->second->get();
  }
  // A copy, because later attempts replace it with a newer read while the request stays as it
  // came.
  bj::object live = req.live.Object;
  for (int attempt = 0;; ++attempt) {
    auto ctx = s.ctx.child(s.timeout);
    std::string body;
    auto type = kube::PatchType::apply;
    kube::WriteOptions options{true, req.fieldManager};
    if (serverSide) {
      body = json::write(req.applied);
    } else {
      // Computed in each attempt, since the patch depends on the live object, which may have been
      // read again.
      auto patch = clientSidePatch(*doc, req, live, type);
      if (!patch) {
        out.error = Error::wrap(std::move(patch).error(), "failed to compute the client-side apply patch");
        co_return;
      }
      // Nothing would change, so nothing is sent. This must come before the resourceVersion is
      // added, as no patch would be empty after that. The flag is set back because an earlier
      // attempt may have raised it.
      if (patch->empty()) {
        out.sent = false;
        co_return;
      }
      // Also taken before the resourceVersion goes in, so that the field named is one the manifest
      // changes.
      out.field = kube::apply::first_patched_field(*patch);
      // As kubectl sends it: the patch holds only for the version read.
      auto& meta = (*patch)["metadata"];
      // The lookup above adds a null when the patch has no metadata; it has to become an object
      // before a key can be set in it.
      if (!meta.is_object()) meta = bj::object();
      meta.as_object()["resourceVersion"] = resourceVersion(live);
      body = json::write(*patch);
      // The request's own field manager is empty here, as that is what made it client-side.
      options.field_manager = gitops_rules::kClientSideApplier;
    }
    out.sent = true;
    auto result = co_await s.client->async_patch(ctx, path, type, std::move(body), options);
    if (!result) {
      // A conflict of a server-side apply is the answer; of the client-side
      // patch, it says the object changed since it was read.
      if (serverSide || !kube::is_conflict(result.error()) || attempt == kRetries) {
        out.error = std::move(result).error();
        co_return;
      }
    } else if (!result->is_object()) {
      out.error = Error("the dry run answered no object");
      co_return;
    } else if (resourceVersion(result->as_object()) == resourceVersion(live)) {
      // A dry run stores nothing, so an unchanged object answers with its old version. With "41"
      // in hand, an answer of "41" is taken; "42" means that another write came in between, and
      // the result would show that change too.
      out.result = std::move(result->as_object());
      co_return;
    } else if (attempt == kRetries) {
      out.error = Error("the object kept changing while it was compared");
      co_return;
    }
    // Reached after a conflict of a client-side patch, or after an answer that carries another
    // version, in both kinds of apply.
    auto again = co_await s.client->async_get(ctx, path);
    if (!again || !again->is_object()) {
      out.error = again ? Error("the object read again was empty")
                        : Error::wrap(std::move(again).error(), "failed to read the object again");
      co_return;
    }
    // Trimmed like the first read, so status and managed fields do not enter the next patch.
    live = gitops_rules::liveResource(std::move(again->as_object()), req.ref.Resource, req.live.Namespace).Object;
    // Handed back as well, so that the caller can compare the result with the object it was
    // computed from and not with the older one it sent.
    out.live = live;
  }
}

asio::awaitable<void> dryRunWorker(DryRunState& s) {
  while (s.next < s.requests.size()) co_await dryRunOne(s, s.next++);
}

}  // namespace

namespace gitops_rules {

// Takes the managed fields out of the object into a place of their own and drops the status,
// leaving what a manifest can be compared with. The object is moved only at the end, because
// `meta` and `managed` point into it.
dg::LiveResource liveResource(bj::object object, std::string resource, std::string ns) {
  dg::LiveResource live;
  if (auto* meta = object.if_contains("metadata"); meta && meta->is_object()) {
    if (auto* managed = meta->as_object().if_contains("managedFields"); managed && managed->is_array()) {
      live.ManagedFields = std::move(managed->as_array());
    }
    meta->as_object().erase("managedFields");
  }
  object.erase("status");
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

Status GitOpsAdapter::CheckContext(const std::string& contextName) {
  if (!manager_) return noManager();
  return CheckNamedContext(*manager_, contextName);
}

asio::awaitable<std::vector<LiveRead>> GitOpsAdapter::async_Read(CallContext ctx, std::string contextName,
                                                                 std::vector<dg::Ref> refs) {
  // Lives in this coroutine's frame and is shared with the readers by reference, so the frame must
  // wait for all of them before it ends.
  ReadState s{manager_, ctx, std::move(contextName), {}, 0, std::vector<LiveRead>(refs.size())};
  if (!manager_) {
    for (auto& r : s.out) r.error = noManager();
    co_return std::move(s.out);
  }
  // Each kind is resolved once; kept discovery makes that free after the first.
  std::map<std::pair<std::string, std::string>, Result<generic::GenericResourceTarget>> resolved;
  // The value is the group's position in `grouped`.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::size_t> collections;
  // The value is the position of the first reference to that object.
  std::map<std::tuple<std::string, std::string, std::string, std::string, std::string>, std::size_t> objects;
  std::vector<std::pair<std::size_t, std::size_t>> again;  // a later reference, the first of its object
  std::vector<Unit> grouped;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    auto& out = s.out[i];
    // Goes on and does not stop, so that each remaining slot gets the reason.
    if (auto ended = ctx.err()) {
      out.error = *ended;
      continue;
    }
    Planned p;
    p.index = i;
    // Trimmed before any key is built, so that " v1" and "v1" count as the same.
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
      // Failures are kept as well: ten references of an unknown kind cost one lookup, and each
      // still gets a message with its own name.
      it = resolved.emplace(std::move(key), std::move(target)).first;
    }
    if (!it->second) {
      out.error =
          Error::wrap(it->second.error(), "failed to resolve " + p.apiVersion + " " + p.kind + " " + quoted(p.name));
      continue;
    }
    p.target = *it->second;
    if (p.target.Namespaced) {
      // Only the resolved target says whether the kind has namespaces, so this comes after it; the
      // keys below need the final namespace, so it comes before them.
      if (p.ns.empty()) p.ns = "default";
    } else {
      // As kubectl does, a cluster-scoped object's namespace is ignored.
      p.ns.clear();
    }
    const auto& gvr = p.target.GVR;
    // One object named twice (without a namespace and in "default", say) is
    // read once, for both.
    auto [first, fresh] = objects.try_emplace({gvr.Group, gvr.Version, gvr.Resource, p.ns, p.name}, i);
    if (!fresh) {
      again.emplace_back(i, first->second);
      continue;
    }
    // The size is the index the new group will get: the next line appends it only when the key was
    // new, which keeps the two in step.
    auto [at, added] = collections.try_emplace({gvr.Group, gvr.Version, gvr.Resource, p.ns}, grouped.size());
    if (added) grouped.emplace_back();
    grouped[at->second].reads.push_back(std::move(p));
  }
  for (auto& unit : grouped) {
    // If list_from were 5, four objects of one collection would be read one by one, and five with
    // a single list.
    if (unit.reads.size() >= limits_.list_from) {
      unit.list = true;
      s.work.push_back(std::move(unit));
      continue;
    }
    // One unit each, so that several workers can share them.
    for (auto& p : unit.reads) {
      Unit single;
      single.reads.push_back(std::move(p));
      s.work.push_back(std::move(single));
    }
  }

  // A limit of 0 still gives one worker, and there are no more workers than units: a limit of 8
  // with 3 units gives 3. With no units there are none, and the group is not started.
  const auto workers = std::min(std::max<std::size_t>(limits_.parallel_reads, 1), s.work.size());
  if (workers > 0) {
    auto ex = co_await asio::this_coro::executor;
    using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
    std::vector<Op> ops;
    ops.reserve(workers);
    // Deferred, so no reader runs until the group below starts them together.
    for (std::size_t w = 0; w < workers; ++w) ops.push_back(asio::co_spawn(ex, readWorker(s), asio::deferred));
    auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                 .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    // Read errors are already in their slots; this passes on an exception that left a reader, once
    // all have ended and none uses `s` any more.
    for (auto& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }
  // Only now are the first slots filled; the copy takes the object or the error alike.
  for (const auto& [later, first] : again) s.out[later] = s.out[first];
  co_return std::move(s.out);
}

asio::awaitable<std::vector<DryRunOutcome>> GitOpsAdapter::async_DryRun(CallContext ctx, std::string contextName,
                                                                        std::vector<DryRunRequest> requests) {
  // The client is filled in below, once there is one; the outputs are sized before any worker
  // refers to a slot.
  DryRunState s{nullptr, ctx, limits_.dry_run_timeout, std::move(requests), 0, {}, {}};
  s.out.resize(s.requests.size());
  if (s.requests.empty()) co_return std::move(s.out);
  if (!manager_) {
    for (auto& o : s.out) o.error = noManager();
    co_return std::move(s.out);
  }
  auto client = manager_->GetClientForContext(contextName);
  if (!client) {
    // All requests go to the same context, so each gets the same error, copied and not moved.
    for (auto& o : s.out) o.error = client.error();
    co_return std::move(s.out);
  }
  s.client = client->client;
  // Finished before the workers start, so that they only look schemas up and the map does not
  // change under them.
  co_await loadSchemas(s);

  // There is at least one request here, so at least one worker; the reads' limit serves for dry
  // runs too.
  const auto workers = std::min(std::max<std::size_t>(limits_.parallel_reads, 1), s.requests.size());
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<asio::awaitable<void>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) ops.push_back(asio::co_spawn(ex, dryRunWorker(s), asio::deferred));
  auto [order, failures] = co_await asio::experimental::make_parallel_group(std::move(ops))
                               .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  // As in async_Read, thrown only after all workers have ended, since they refer to `s`.
  for (auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  co_return std::move(s.out);
}

// The manager may be null, unlike for the other adapters: the methods then answer that none is
// configured.
std::shared_ptr<GitOpsAdapter> NewGitOpsAdapter(cluster::Manager* manager, LiveReadLimits limits) {
  return std::make_shared<GitOpsAdapter>(manager, limits);
}

}  // namespace lumavane::kubernetes
