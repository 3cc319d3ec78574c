/*
 * Resolves, reads, deletes and applies cluster objects whose kind is known only at run time, and
 * asks what the caller may do with them. async_ResolveGenericResource turns an apiVersion and a
 * kind or resource name into a target by way of the shared discovery cache. Delete and apply take
 * such a target, the read builds its path from the reference alone, and the capability check does
 * its own resolving. Each operation gets its client from the manager by context name and hands
 * failures back as values.
 */
#include "cluster/generic/generic.hpp"

#include "cluster/config/config_storage.hpp"
#include "cluster/generic/discovery_cache.hpp"
#include "domain/shared/errors.hpp"
#include "kube/rest/access_review.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/resource_path.hpp"
#include "kube/rest/rest_mapper.hpp"

namespace lumavane::cluster::generic {

namespace asio = boost::asio;

namespace {

constexpr const char* kFieldManager = "lumavane";

std::string trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(space);
  // Empty or all-blank text ends here; otherwise substr would be given npos as its start and
  // throw.
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(space) - b + 1));
}

kube::ResourcePath path_of(const GroupVersionResource& gvr, bool namespaced, const std::string& ns) {
  auto p = kube::ResourcePath::of(gvr.Group, gvr.Version, gvr.Resource);
  // For a cluster-scoped resource the namespace is ignored, even when the caller gave one.
  return namespaced ? p.in(ns) : p;
}

void drop_managed_fields(bj::value& object) {
  if (auto* o = object.if_object()) {
    if (auto* meta = o->if_contains("metadata"); meta && meta->is_object()) meta->as_object().erase("managedFields");
  }
}

std::string text_member(const bj::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

std::string metadata_text(const bj::value& object, std::string_view key) {
  const auto* o = object.if_object();
  if (!o) return {};
  const auto* meta = o->if_contains("metadata");
  return meta && meta->is_object() ? text_member(meta->as_object(), key) : std::string();
}

}  // namespace

Result<std::pair<std::string, std::string>> split_generic_api_version(const std::string& apiVersion) {
  auto split = kube::split_api_version(apiVersion);
  if (!split) return Error::wrap(std::move(split).error(), "invalid apiVersion " + config::quoted(apiVersion));
  return split;
}

// Searches the exact group and version first, by resource name when one is given and by kind
// otherwise. When nothing matches, a resource name ends the search, while a kind gets a second
// chance through kube::map_kind.
std::optional<GenericResourceTarget> find_in_discovery(const kube::Discovery& discovery, const std::string& group,
                                                       const std::string& version, const std::string& kind,
                                                       const std::string& resource) {
  for (const auto& gv : discovery.group_versions) {
    if (gv.group != group || gv.version != version) continue;
    for (const auto& r : gv.resources) {
      // Names with a slash are subresources, such as "pods/status", which can carry the same kind
      // as their parent; without this skip a search by kind could return one of them.
      if (r.name.find('/') != std::string::npos) continue;
      if (resource.empty() ? r.kind == kind : r.name == resource) {
        return GenericResourceTarget{{group, version, r.name}, r.namespaced};
      }
    }
  }
  if (!resource.empty()) return std::nullopt;
  auto mapped = kube::map_kind(discovery, group, version, kind);
  if (!mapped) return std::nullopt;
  return GenericResourceTarget{{mapped->group, mapped->version, mapped->resource}, mapped->namespaced};
}

namespace {

// The kind discovery says a resource serves.
std::optional<std::string> served_kind(const kube::Discovery& discovery, const GroupVersionResource& gvr) {
  for (const auto& gv : discovery.group_versions) {
    if (gv.group != gvr.Group || gv.version != gvr.Version) continue;
    for (const auto& r : gv.resources) {
      if (r.name == gvr.Resource) return r.kind;
    }
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<Result<GenericResourceTarget>> async_ResolveGenericResource(Manager& manager, CallContext ctx,
                                                                            std::string contextName,
                                                                            std::string apiVersion, std::string kind,
                                                                            std::string resource, std::string ns) {
  // A call that has already ended stops before the client lookup and any request.
  if (auto ended = ctx.err()) co_return *ended;
  auto split = split_generic_api_version(apiVersion);
  if (!split) co_return std::move(split).error();
  const auto& [group, version] = *split;
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  kind = trim(kind);
  // A resource of blanks only becomes empty here, which turns the lookup below into one by kind.
  resource = trim(resource);

  auto& cache = shared_discovery_cache();
  // A failed read does not end the call yet, because a named resource can still be resolved
  // without discovery further down. ctx is copied, not moved, since a second read may need it.
  auto discovery = co_await cache.async_get(ctx, client->client, false);
  std::optional<GenericResourceTarget> found;
  if (discovery) found = find_in_discovery(*discovery->discovery, group, version, kind, resource);
  // A miss on kept discovery may be a definition installed since: read again once.
  if (!found && discovery && !discovery->fresh) {
    discovery = co_await cache.async_get(ctx, client->client, true);
    // The second read has replaced the first result, so if it failed, its error is the one
    // reported below.
    if (discovery) found = find_in_discovery(*discovery->discovery, group, version, kind, resource);
  }
  if (found) {
    // A resource named beside a kind must serve that kind: otherwise the call
    // would act on objects of another kind than the caller named.
    if (!resource.empty() && !kind.empty()) {
      // found is set only from a discovery that was read, so discovery holds a value here.
      auto served = served_kind(*discovery->discovery, found->GVR);
      // The check is skipped when discovery gives no kind for the resource. Kind "Pod" beside
      // resource "services", which serves "Service", is refused.
      if (served && !served->empty() && *served != kind) {
        co_return shared::Validation("kind " + config::quoted(kind) + " does not match resource " +
                                     config::quoted(resource) + ", which serves kind " + config::quoted(*served));
      }
    }
    co_return *found;
  }
  // Discovery did not list the resource or could not be read, so the caller's name is taken as
  // given and the scope follows from the namespace: a non-empty one means namespaced.
  if (!resource.empty()) co_return GenericResourceTarget{{group, version, resource}, !ns.empty()};
  // The mapper's own words for the kind it does not know, or why discovery
  // could not be read.
  Error cause =
      discovery ? kube::map_kind(*discovery->discovery, group, version, kind).error() : std::move(discovery).error();
  co_return Error::wrap(std::move(cause), "unable to resolve kind " + apiVersion + " " + kind);
}

asio::awaitable<Result<bj::value>> async_GetGenericResource(Manager& manager, CallContext ctx, std::string contextName,
                                                            GenericResourceRef ref) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto split = split_generic_api_version(ref.APIVersion);
  if (!split) co_return std::move(split).error();
  // No discovery is consulted: the reference must name the resource itself, its Kind is not used,
  // and a non-empty Namespace is what makes the path namespaced.
  const GroupVersionResource gvr{split->first, split->second, ref.Resource};
  auto object =
      co_await client->client->async_get(ctx, path_of(gvr, !ref.Namespace.empty(), ref.Namespace).named(ref.Name));
  if (!object) co_return std::move(object).error();
  // Removes the server's bookkeeping of which manager owns which field, which can be long and is
  // not part of what a user edits.
  drop_managed_fields(*object);
  co_return std::move(*object);
}

asio::awaitable<Status> async_DeleteGenericResource(Manager& manager, CallContext ctx, std::string contextName,
                                                    GenericResourceTarget target, std::string name, std::string ns) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto deleted = co_await client->client->async_delete(ctx, path_of(target.GVR, target.Namespaced, ns).named(name));
  if (deleted) co_return Status{};
  // The server names the object it did not find (details: the resource as
  // "kind", its group, the name); a path it does not serve names nothing.
  const auto* status = kube::api_status_of(deleted.error());
  // An object that is already gone counts as deleted, so repeating a delete succeeds. Name,
  // resource and group must all agree, because a not-found answer about anything else, such as an
  // unserved path, says nothing about this object and stays an error.
  if (status && kube::is_not_found(deleted.error()) && status->name == name && status->kind == target.GVR.Resource &&
      status->group == target.GVR.Group) {
    co_return Status{};
  }
  co_return std::move(deleted).error();
}

// Creates the object when it does not exist and replaces it otherwise, deciding by a read. Another
// client may act between the read and the write, so a create that loses the race carries on as an
// update.
asio::awaitable<Result<ApplyOutcome>> async_ApplyGenericResource(Manager& manager, CallContext ctx,
                                                                 std::string contextName, bj::object object,
                                                                 GenericResourceTarget target, bool dryRun) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  bj::value manifest = std::move(object);
  // Namespace and name are copied out now because the manifest is moved into the update at the
  // end, while the path still needs them.
  const auto ns = metadata_text(manifest, "namespace");
  const auto name = metadata_text(manifest, "name");
  const auto collection = path_of(target.GVR, target.Namespaced, ns);
  // dryRun changes only these options, which both the create and the update receive; the reads and
  // the choice between the two stay the same.
  const kube::WriteOptions options{dryRun, kFieldManager};

  auto live = co_await client->client->async_get(ctx, collection.named(name));
  if (!live) {
    // Only a not-found answer leads to a create; any other failure of the read ends the call,
    // since it does not show that the object is absent.
    if (!kube::is_not_found(live.error())) co_return std::move(live).error();
    // The manifest is passed without a move because the update below still needs it if this create
    // finds the object already there.
    auto created = co_await client->client->async_create(ctx, collection, manifest, options);
    if (created) co_return ApplyOutcome{std::move(*created), true};
    if (!kube::is_already_exists(created.error())) co_return std::move(created).error();
    // Another creator came first: update what it made.
    live = co_await client->client->async_get(ctx, collection.named(name));
    if (!live) co_return std::move(live).error();
  }
  // A resourceVersion set by the caller is kept, so the server can refuse the update if the object
  // has changed since that version. Without one, the version just read is used, which narrows the
  // conflict window to the time between this read and the update.
  if (metadata_text(manifest, "resourceVersion").empty()) {
    const auto current = metadata_text(*live, "resourceVersion");
    if (auto* meta = manifest.as_object().if_contains("metadata"); meta && meta->is_object()) {
      meta->as_object()["resourceVersion"] = current;
    }
  }
  auto updated = co_await client->client->async_update(ctx, collection.named(name), std::move(manifest), options);
  if (!updated) co_return std::move(updated).error();
  co_return ApplyOutcome{std::move(*updated), false};
}

// Asks the server one access question per verb, one after the other, and collects the answers.
// After the target is settled no failure ends the call: a question that fails only leaves a reason
// for its verb.
asio::awaitable<Result<GenericCapabilities>> async_GenericResourceCapabilities(Manager& manager, CallContext ctx,
                                                                               std::string contextName,
                                                                               GenericResourceRef ref) {
  auto client = manager.GetClientForContext(contextName);
  if (!client) co_return std::move(client).error();
  auto resolved = co_await async_ResolveGenericResource(manager, ctx, contextName, ref.APIVersion, ref.Kind,
                                                        ref.Resource, ref.Namespace);
  GenericResourceTarget target;
  if (resolved) {
    target = std::move(*resolved);
  } else {
    auto split = kube::split_api_version(ref.APIVersion);
    // Failed resolution is not final when the reference names a resource and its apiVersion
    // splits, as that is enough to ask about permissions. Otherwise the resolver's error is
    // returned, not the one from this split.
    if (!split || trim(ref.Resource).empty()) co_return std::move(resolved).error();
    target = GenericResourceTarget{{split->first, split->second, ref.Resource}, !ref.Namespace.empty()};
  }
  GenericCapabilities caps;
  static constexpr const char* kVerbs[] = {"get", "create", "update", "delete"};
  // Each flag belongs to the verb at the same index in kVerbs, so the two lists must change
  // together.
  bool* const flags[] = {&caps.Get, &caps.Create, &caps.Update, &caps.Delete};
  for (std::size_t i = 0; i < std::size(kVerbs); ++i) {
    const std::string verb = kVerbs[i];
    kube::AccessQuestion q;
    // A cluster-scoped target is asked about without a namespace, even if the reference has one.
    q.ns = target.Namespaced ? ref.Namespace : std::string();
    q.verb = verb;
    q.group = target.GVR.Group;
    q.resource = target.GVR.Resource;
    q.name = ref.Name;
    auto answer = co_await kube::async_self_access_review(ctx, *client->client, std::move(q));
    if (!answer) {
      // The flag keeps its initial value here, and the reason tells a question that failed from a
      // plain refusal.
      caps.Reasons[verb] = answer.error().text();
      continue;
    }
    *flags[i] = answer->allowed;
    // An evaluation error is recorded even when the verb is allowed and takes precedence over the
    // reason, which is kept only for a refusal. An allowed verb without such an error has no entry
    // in Reasons.
    if (!answer->evaluation_error.empty()) {
      caps.Reasons[verb] = answer->evaluation_error;
    } else if (!answer->allowed && !answer->reason.empty()) {
      caps.Reasons[verb] = answer->reason;
    }
  }
  co_return caps;
}

}  // namespace lumavane::cluster::generic
