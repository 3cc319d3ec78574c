/*
 * Serves get, delete, capability and apply requests for arbitrary Kubernetes objects. Each
 * operation checks the context name and the apiVersion before its first co_await, so a malformed
 * request fails without reaching the cluster's generic functions. Failures from those functions
 * pass through mapResourceError, which gives them a domain kind and a readable text. Objects that
 * go back as YAML are redacted in place first and only then marshalled, and that order must stay.
 * Apply does the most work: it parses, identifies, resolves the scope, settles the namespace,
 * cleans the manifest and then sends it.
 */
#include "adapters/outbound/kubernetes/resources_adapter.hpp"

#include "adapters/outbound/kubernetes/context_client.hpp"
#include "adapters/outbound/kubernetes/status_kind.hpp"
#include "cluster/config/config_storage.hpp"
#include "cluster/generic/generic.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/secret_redaction.hpp"
#include "domain/shared/errors.hpp"
#include "kube/rest/api_status.hpp"
#include "kube/rest/discovery.hpp"
#include "kube/util/yaml_to_json.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace dr = domain::resources;
namespace generic = cluster::generic;
using cluster::config::quoted;

namespace {

std::string trim(std::string_view s) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto b = s.find_first_not_of(space);
  // Text of nothing but blanks has to leave here, since substr would throw on npos. For " apps/v1
  // " the first kept index is 1 and the last is 7, giving 7 characters.
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(space) - b + 1));
}

// Takes the null that if_contains gives for an absent key, so a missing field and one of the wrong
// type both read as "". An unquoted `apiVersion: 1` therefore counts as missing.
std::string text_of(const bj::value* v) { return v && v->is_string() ? std::string(v->get_string()) : std::string(); }

// The pointer leads into `object` itself, so edits through it change the caller's value. Null
// means either level is absent or not a mapping.
bj::object* metadata_of(bj::value& object) {
  auto* o = object.if_object();
  if (!o) return nullptr;
  auto* meta = o->if_contains("metadata");
  return meta ? meta->if_object() : nullptr;
}

// The cast holds because the overload above only looks keys up, and the result becomes const again
// on return.
const bj::object* metadata_of(const bj::value& object) { return metadata_of(const_cast<bj::value&>(object)); }

std::string metadata_text(const bj::value& object, std::string_view key) {
  const auto* meta = metadata_of(object);
  return meta ? text_of(meta->if_contains(key)) : std::string();
}

// Filled by position, so the order must follow the fields of GenericResourceRef. Trimming happens
// here, which is why callers can pass the request's texts as they came.
generic::GenericResourceRef toClusterRef(const dr::Ref& ref) {
  return {trim(ref.APIVersion), trim(ref.Kind), trim(ref.Resource), trim(ref.Name), trim(ref.Namespace)};
}

// apiVersion, kind, name and namespace as the object has them.
dr::Ref refFromObject(const bj::value& object, const std::string& resource) {
  const auto* o = object.if_object();
  dr::Ref ref;
  if (o) {
    ref.APIVersion = text_of(o->if_contains("apiVersion"));
    ref.Kind = text_of(o->if_contains("kind"));
  }
  // A Kubernetes object carries its kind but not its plural resource name, so that has to come
  // from the caller.
  ref.Resource = resource;
  ref.Name = metadata_text(object, "name");
  ref.Namespace = metadata_text(object, "namespace");
  return ref;
}

}  // namespace

namespace resources_rules {

Result<bj::object> parseManifest(std::string_view yaml) {
  auto documents = kube::yaml_documents_to_json(yaml);
  if (!documents) return shared::Validation("invalid YAML: " + documents.error().text());
  // One call applies one object; applying the first of several would drop
  // the rest without a word.
  if (documents->size() > 1) {
    return shared::Validation("the manifest holds " + std::to_string(documents->size()) +
                              " documents; apply one object at a time");
  }
  // Must come before front(), which is undefined on an empty list.
  if (documents->empty()) return shared::Validation("manifest must be a non-empty YAML mapping");
  auto& parsed = documents->front();
  if (!parsed.is_object()) {
    return shared::Validation("invalid YAML: cannot read a " + std::string(parsed.is_array() ? "sequence" : "scalar") +
                              " as a mapping");
  }
  if (parsed.get_object().empty()) return shared::Validation("manifest must be a non-empty YAML mapping");
  // `parsed` is a reference into `documents`, so without the move the whole object would be
  // deep-copied.
  return std::move(parsed.as_object());
}

// A field that is absent, blank or not a string ends up empty and is refused alike. Success also
// proves that metadata is a mapping, because the name can come from nowhere else; async_Apply
// relies on that.
Result<Identity> manifestIdentity(const bj::object& manifest) {
  Identity id;
  id.apiVersion = trim(text_of(manifest.if_contains("apiVersion")));
  id.kind = trim(text_of(manifest.if_contains("kind")));
  if (const auto* meta = manifest.if_contains("metadata"); meta && meta->is_object()) {
    id.name = trim(text_of(meta->get_object().if_contains("name")));
  }
  if (id.apiVersion.empty()) return shared::Validation("apiVersion is required in the manifest");
  if (id.kind.empty()) return shared::Validation("kind is required in the manifest");
  if (id.name.empty()) return shared::Validation("metadata.name is required in the manifest");
  return id;
}

// The trimmed value is what gets split, while the message quotes the text as given, so stray
// blanks stay visible to the user.
Status checkAPIVersion(const std::string& apiVersion) {
  if (auto split = kube::split_api_version(trim(apiVersion)); !split) {
    return shared::Validation("invalid apiVersion " + quoted(apiVersion) + ": " + split.error().text());
  }
  return {};
}

// The two sources are treated differently for a cluster-scoped kind: a namespace in the request is
// refused, while one in the manifest is dropped and "" returned. For a namespaced kind "" is never
// returned, so async_Apply can read an empty result as "no namespace field".
Result<std::string> normalizeNamespace(const std::string& kind, bool namespaced, const std::string& manifestNs,
                                       const std::string& requestNs) {
  const auto m = trim(manifestNs);
  const auto r = trim(requestNs);
  if (!namespaced) {
    if (!r.empty()) {
      return shared::Validation("resource " + quoted(kind) + " is cluster-scoped and cannot use namespace " +
                                quoted(r));
    }
    return std::string();
  }
  if (m.empty() && r.empty()) {
    return shared::Validation("metadata.namespace is required for namespaced resource " + quoted(kind));
  }
  if (!m.empty() && !r.empty() && m != r) {
    return shared::Validation("manifest namespace " + quoted(m) + " does not match ref namespace " + quoted(r));
  }
  // Here at least one side is set, and if both are they are equal, so a manifest without a
  // namespace takes the request's: "" and " team-a " give "team-a".
  return m.empty() ? r : m;
}

Result<std::string> marshalResource(const bj::value* object, bool dropStatus) {
  // This error carries no kind, so the callers' mapResourceError turns it into unavailable.
  if (!object || object->is_null()) return Error("resource object is empty");
  // The fields are erased from a copy because callers go on to read the original for the reference
  // they return.
  bj::value copy = *object;
  if (auto* meta = metadata_of(copy)) meta->erase("managedFields");
  if (dropStatus) {
    if (auto* o = copy.if_object()) o->erase("status");
  }
  return kube::yaml_view(copy);
}

Error mapResourceError(std::string_view action, const Error& err, const dr::Ref& ref) {
  // An error that already has a kind was worded for the user, so it gets no second prefix.
  if (shared::KindOf(err)) return err;
  const auto* status = kube::api_status_of(err);
  // Without an API status there was no answer to classify, as with a refused connection, and the
  // failure counts as unavailable.
  const char* kind = status ? kind_of_status(*status) : shared::kind::unavailable;
  const auto& what = ref.Kind.empty() ? ref.Resource : ref.Kind;
  // The original error is passed along as the cause, so api_status_of still finds the server's
  // answer through the new one.
  return shared::NewError(kind, "Failed to " + std::string(action) + " " + what + " " + quoted(ref.Name), err);
}

}  // namespace resources_rules

using namespace resources_rules;

asio::awaitable<Result<dr::GetResult>> ResourcesAdapter::async_Get(CallContext ctx, std::string contextName,
                                                                   dr::Ref ref) {
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return std::move(known).error();
  if (auto st = checkAPIVersion(ref.APIVersion); !st) co_return std::move(st).error();
  auto object = co_await generic::async_GetGenericResource(*manager_, ctx, contextName, toClusterRef(ref));
  if (!object) co_return mapResourceError("get", object.error(), ref);
  // A Secret's values leave the engine through the secret editor only.
  cluster::rows::redact_secret(*object);
  // Status is kept here, unlike in async_Apply, because a reader wants the live state.
  auto yaml = marshalResource(&*object, false);
  if (!yaml) co_return mapResourceError("get", yaml.error(), ref);
  // The reference is rebuilt from the fetched object, so kind, name and namespace are the server's
  // and not an echo of the request.
  co_return dr::GetResult{refFromObject(*object, ref.Resource), std::move(*yaml)};
}

asio::awaitable<Status> ResourcesAdapter::async_Delete(CallContext ctx, std::string contextName, dr::Ref ref) {
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return known;
  if (auto st = checkAPIVersion(ref.APIVersion); !st) co_return st;
  const auto r = toClusterRef(ref);
  // Scope is known only after resolving, so both namespace checks have to wait for it.
  auto target = co_await generic::async_ResolveGenericResource(*manager_, ctx, contextName, r.APIVersion, r.Kind,
                                                               r.Resource, r.Namespace);
  if (!target) co_return mapResourceError("delete", target.error(), ref);
  // A delete at a path where the object cannot be would answer not-found,
  // which must not read as deleted.
  if (target->Namespaced && r.Namespace.empty()) {
    co_return shared::Validation("namespace is required for namespaced resource " + quoted(r.Kind));
  }
  if (!target->Namespaced && !r.Namespace.empty()) {
    co_return shared::Validation("resource " + quoted(r.Kind) + " is cluster-scoped and cannot use namespace " +
                                 quoted(r.Namespace));
  }
  // Passing the resolved target on makes the delete go to the very resource whose scope was just
  // checked.
  auto deleted =
      co_await generic::async_DeleteGenericResource(*manager_, ctx, contextName, *target, r.Name, r.Namespace);
  if (!deleted) co_return mapResourceError("delete", deleted.error(), ref);
  co_return Status{};
}

asio::awaitable<Result<dr::Capabilities>> ResourcesAdapter::async_Capabilities(CallContext ctx, std::string contextName,
                                                                               dr::Ref ref) {
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return std::move(known).error();
  if (auto st = checkAPIVersion(ref.APIVersion); !st) co_return std::move(st).error();
  auto caps = co_await generic::async_GenericResourceCapabilities(*manager_, ctx, contextName, toClusterRef(ref));
  if (!caps) co_return mapResourceError("check capabilities for", caps.error(), ref);
  // Filled by position, so the order must match dr::Capabilities.
  co_return dr::Capabilities{caps->Get, caps->Create, caps->Update, caps->Delete, std::move(caps->Reasons)};
}

asio::awaitable<Result<dr::ApplyResult>> ResourcesAdapter::async_Apply(CallContext ctx, std::string contextName,
                                                                       dr::ApplyRequest request) {
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return std::move(known).error();
  auto parsed = parseManifest(request.YAML);
  if (!parsed) co_return std::move(parsed).error();
  auto& manifest = *parsed;
  auto id = manifestIdentity(manifest);
  if (!id) co_return std::move(id).error();
  if (auto st = checkAPIVersion(id->apiVersion); !st) co_return std::move(st).error();
  // The request's name is optional and only guards against applying a different object; blanks
  // around it do not count as a difference.
  if (!request.Name.empty() && trim(request.Name) != id->name) {
    co_return shared::Validation("manifest name " + quoted(id->name) + " does not match ref name " +
                                 quoted(request.Name));
  }
  // The trimmed values are written back so that the body sent agrees with the identity used for
  // the lookup and in errors.
  manifest["apiVersion"] = id->apiVersion;
  manifest["kind"] = id->kind;
  // as_object throws on anything but a mapping, which manifestIdentity has already ruled out.
  auto& meta = manifest["metadata"].as_object();
  meta["name"] = id->name;

  const auto manifestNs = trim(text_of(meta.if_contains("namespace")));
  // Only a hint for the lookup: whether a namespace applies at all is not known until the scope
  // is, so the real decision is left to normalizeNamespace below.
  const auto hint = manifestNs.empty() ? trim(request.Namespace) : manifestNs;
  auto target = co_await generic::async_ResolveGenericResource(*manager_, ctx, contextName, id->apiVersion, id->kind,
                                                               request.Resource, hint);
  if (!target) {
    co_return mapResourceError("apply", target.error(),
                               dr::Ref{id->apiVersion, id->kind, request.Resource, id->name, request.Namespace});
  }
  auto ns = normalizeNamespace(id->kind, target->Namespaced, manifestNs, request.Namespace);
  if (!ns) co_return std::move(ns).error();
  if (ns->empty()) {
    meta.erase("namespace");
  } else {
    meta["namespace"] = *ns;
  }
  // The API server maintains both of these fields, and a manifest copied from a live object often
  // still holds them.
  meta.erase("managedFields");
  // Keep this after the last use of `meta`: erasing from a boost::json object can move another
  // member into the gap and leave that reference dangling.
  manifest.erase("status");

  // Copies what later errors need before the manifest is moved away, with the plural name taken
  // from the resolved target and not from the request.
  const dr::Ref written{id->apiVersion, id->kind, target->GVR.Resource, id->name, *ns};
  auto applied = co_await generic::async_ApplyGenericResource(*manager_, ctx, contextName, std::move(manifest), *target,
                                                              request.DryRun);
  if (!applied) co_return mapResourceError("apply", applied.error(), written);
  cluster::rows::redact_secret(applied->object);
  auto yaml = marshalResource(&applied->object, true);
  if (!yaml) co_return mapResourceError("apply", yaml.error(), written);

  dr::ApplyResult result;
  // Assigns just the Ref part of the result; the fields of ApplyResult itself are filled below.
  static_cast<dr::Ref&>(result) = refFromObject(applied->object, target->GVR.Resource);
  // Falls back to the manifest's identity wherever the returned object leaves a field out.
  if (result.APIVersion.empty()) result.APIVersion = id->apiVersion;
  if (result.Kind.empty()) result.Kind = id->kind;
  if (result.Name.empty()) result.Name = id->name;
  result.Created = applied->created;
  result.DryRun = request.DryRun;
  result.YAML = std::move(*yaml);
  co_return result;
}

std::shared_ptr<ResourcesAdapter> NewResourcesAdapter(cluster::Manager& manager) {
  return std::make_shared<ResourcesAdapter>(manager);
}

}  // namespace lumavane::kubernetes
