/*
 * Carries out the Ingress calls: list, apply from YAML, delete and YAML view. Each call first
 * turns its context name into a client and stops there if that fails. List and apply convert API
 * objects to rows, then fill the TLS entries from Secrets through a cache created in that call. A
 * failed Ingress request ends the call with an error, except that delete accepts "not found" and
 * apply takes it as the sign to create. A failed Secret read only becomes a status in its row.
 */
#include "cluster/ingresses/ingresses.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/object.hpp>

#include "cluster/rows/list_items.hpp"
#include "cluster/rows/list_result.hpp"
#include "cluster/summary/fields.hpp"
#include "kube/protobuf/networking.pb.h"
#include "kube/rest/api_status.hpp"
#include "kube/util/base64.hpp"
#include "kube/util/manifest_metadata.hpp"
#include "kube/util/yaml_to_json.hpp"

namespace lumavane::cluster::ingresses {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kFieldManager = "lumavane";
// Serves as the check on a manifest, the value written into it and the header of the YAML view. It
// must agree with the group and version in ingresses_path.
constexpr std::string_view kApiVersion = "networking.k8s.io/v1";

// Names the resource without a namespace; callers add .in(ns), and .named(name) for a single
// object.
kube::ResourcePath ingresses_path() { return kube::ResourcePath::of("networking.k8s.io", "v1", "ingresses"); }

// Narrows the view from both ends before copying, so text of blanks alone gives an empty string.
// The explicit character set avoids isspace, which is undefined for negative char values.
std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Leaves the certificate fields empty, so the JSON row shows only the status and the reason.
TlsInspection unreadable(std::string message) {
  return TlsInspection{.status = "Unreadable", .message = std::move(message)};
}

// What an Ingress holds at its top level; the rest of a manifest is dropped.
constexpr std::string_view kIngressMembers[] = {"apiVersion", "kind", "metadata", "spec", "status"};

// Why `doc` cannot be an Ingress, or "" when its members have the types an
// Ingress gives them.
std::string shape_error(const bj::object& doc) {
  // Null passes as if the member were absent, which fits decode_manifest: it drops null members.
  for (std::string_view text : {"apiVersion", "kind"}) {
    if (const auto* v = doc.if_contains(text); v && !v->is_string() && !v->is_null()) {
      return std::string(text) + " is not a string";
    }
  }
  for (std::string_view obj : {"metadata", "spec", "status"}) {
    if (const auto* v = doc.if_contains(obj); v && !v->is_object() && !v->is_null()) {
      return std::string(obj) + " is not a mapping";
    }
  }
  // Checks only the metadata texts listed here. A numeric name, for example, gives "metadata.name
  // is not a string". Nothing inside spec or status is checked.
  if (const auto* metadata = doc.if_contains("metadata"); metadata && metadata->is_object()) {
    for (std::string_view text : {"name", "namespace", "resourceVersion", "uid"}) {
      if (const auto* v = metadata->get_object().if_contains(text); v && !v->is_string() && !v->is_null()) {
        return "metadata." + std::string(text) + " is not a string";
      }
    }
  }
  return {};
}

// The manifest as an Ingress object, or "invalid YAML: ...".
Result<bj::object> decode_manifest(const std::string& yaml) {
  auto parsed = kube::yaml_to_json(yaml);
  if (!parsed) return Error::wrap(std::move(parsed).error(), "invalid YAML");
  // An empty document is not a YAML error. It becomes an empty object, and apply then answers
  // "metadata.name is required".
  if (parsed->is_null()) return bj::object();
  if (!parsed->is_object()) return Error::wrap(Error("the document is not a mapping"), "invalid YAML");
  auto& doc = parsed->get_object();
  // The check must come before the loop below, which moves members out of `doc` and leaves it
  // unfit for reading.
  if (auto why = shape_error(doc); !why.empty()) return Error::wrap(Error(std::move(why)), "invalid YAML");
  bj::object ingress;
  for (auto name : kIngressMembers) {
    if (auto* v = doc.if_contains(name); v && !v->is_null()) ingress[name] = std::move(*v);
  }
  return ingress;
}

// Empty, "all" and "Cluster Scope" name no namespace: the manifest's own
// then, else "default".
std::string target_namespace(const std::string& requested, const bj::value& manifest) {
  // Trimmed before comparing, so " all " counts as "all". With "all" requested, a manifest in
  // namespace shop goes to shop, and one without a namespace goes to default.
  auto ns = trimmed(requested);
  if (ns.empty() || ns == "all" || ns == "Cluster Scope") ns = summary::string_at(manifest, {"metadata", "namespace"});
  return ns.empty() ? "default" : ns;
}

}  // namespace

// Boost.JSON finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ListIngressesResult.
void tag_invoke(bj::value_from_tag, bj::value& out, const ListIngressesResult& r) { out = rows::list_value(r.items); }

// Takes its strings by value, so the coroutine owns them across the await; `client` is a reference
// and must outlive it.
asio::awaitable<TlsInspection> inspectIngressTLSSecret(CallContext ctx, kube::Client& client, std::string ns,
                                                       std::string secretName) {
  // A blank name ends here without a request. Trimming serves this test only; the name goes into
  // the path as given.
  if (trimmed(secretName).empty()) co_return TlsInspection{.status = "Missing", .message = "No TLS secret configured"};
  auto secret = co_await client.async_get(std::move(ctx), kube::ResourcePath::core("secrets").in(ns).named(secretName));
  if (!secret) {
    // Not found is Missing, while a denied or otherwise failed read is Unreadable: the first says
    // the Secret is absent, the second leaves that open.
    const auto& e = secret.error();
    if (kube::is_not_found(e)) co_return TlsInspection{.status = "Missing", .message = "TLS secret not found"};
    if (kube::is_forbidden(e)) co_return unreadable("RBAC denies reading this Secret");
    co_return unreadable(e.text());
  }
  // `stored` is null when data or tls.crt is absent, and `encoded` is null when the entry is not a
  // string. Both end like an empty entry, as Invalid.
  const auto* stored = summary::field(*secret, {"data", "tls.crt"});
  const auto* encoded = stored ? stored->if_string() : nullptr;
  if (!encoded || encoded->empty()) {
    co_return TlsInspection{.status = "Invalid", .message = "Secret has no tls.crt entry"};
  }
  // The API server stores only padded base64; anything else is an answer
  // that cannot be read.
  auto bytes = kube::base64_decode(*encoded);
  // Bad base64 is Unreadable, unlike decoded bytes that hold no certificate, which
  // inspect_certificate reports as Invalid.
  if (!bytes) co_return unreadable("the Secret's tls.crt is not base64");
  co_return inspect_certificate(*bytes, std::chrono::system_clock::now());
}

asio::awaitable<void> enrichIngressTLS(CallContext ctx, kube::Client& client, IngressSummary& row, TlsCache& cache) {
  for (auto& tls : row.tls) {
    // Kubernetes names cannot contain a slash, so two different pairs never share a key.
    const auto key = row.meta.ns + "/" + tls.secretName;
    auto it = cache.find(key);
    if (it == cache.end()) {
      // Failures are cached like successes: a second Ingress naming a missing Secret gets the same
      // status without another request.
      auto inspection = co_await inspectIngressTLSSecret(ctx, client, row.meta.ns, tls.secretName);
      it = cache.emplace(key, std::move(inspection)).first;
    }
    // Copied, not moved, because the cache entry may serve later rows.
    tls.check = it->second;
  }
}

asio::awaitable<Result<ListIngressesResult>> async_ListIngresses(Manager& manager, CallContext ctx,
                                                                 ListIngressesParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  ListIngressesResult result;
  // One clock reading for the whole list, so the ages of all rows are measured from the same
  // moment.
  const auto now = std::chrono::system_clock::now();
  auto path = ingresses_path().in(rows::list_namespace(std::move(params.ns)));
  // The callback holds references to `result` and `now`, which live in this coroutine's frame
  // until the await ends. Each object becomes a row at once.
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, std::move(path), kube::pb::Ingress::default_instance(),
      [&](const bj::value& obj) { result.items.push_back(convertIngressToSummary(obj, now)); });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list ingresses");
  // One Secret read at a time, all under the call's deadline.
  TlsCache cache;
  // Waiting for each row before the next lets later rows find the Secrets already read; running
  // them together could read one Secret several times.
  for (auto& row : result.items) co_await enrichIngressTLS(ctx, *client->client, row, cache);
  rows::sort_by_namespace_and_name(result.items);
  co_return result;
}

asio::awaitable<Result<IngressSummary>> async_ApplyIngressYaml(Manager& manager, CallContext ctx,
                                                               ApplyIngressParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // The manifest is decoded and checked before any request, so a bad one leaves the cluster
  // untouched.
  auto decoded = decode_manifest(params.yaml);
  if (!decoded) co_return std::move(decoded).error();
  bj::value object(std::move(*decoded));
  const auto kind = summary::string_at(object, {"kind"});
  // A missing kind is accepted and filled in below; a wrong one such as Service gives "expected
  // kind Ingress, got Service". apiVersion is treated the same way.
  if (!kind.empty() && kind != "Ingress") co_return Error("expected kind Ingress, got " + kind);
  const auto api_version = summary::string_at(object, {"apiVersion"});
  if (!api_version.empty() && api_version != kApiVersion) {
    co_return Error("expected apiVersion " + std::string(kApiVersion) + ", got " + api_version);
  }
  const auto name = summary::string_at(object, {"metadata", "name"});
  if (name.empty()) co_return Error("metadata.name is required");
  const auto ns = target_namespace(params.ns, object);
  // Refers into `object`, so it must not be used once `object` has been moved into a request.
  auto& ingress = object.get_object();
  ingress["apiVersion"] = kApiVersion;
  ingress["kind"] = "Ingress";
  // Overwrites the manifest's own namespace, because the API server refuses a body whose namespace
  // differs from the one in the path.
  kube::metadata_of(ingress)["namespace"] = ns;

  const auto collection = ingresses_path().in(ns);
  kube::WriteOptions write{false, std::string(kFieldManager)};
  auto stored = co_await client->client->async_get(ctx, collection.named(name));
  Result<bj::value> written;
  // Only "not found" leads to a create. Any other failed read stops the call, since it does not
  // tell whether the Ingress exists.
  if (!stored && kube::is_not_found(stored.error())) {
    written = co_await client->client->async_create(ctx, collection, std::move(object), write);
  } else if (!stored) {
    co_return Error::wrap(std::move(stored).error(), "failed to get ingress " + name);
  } else {
    kube::take_stored_version(ingress, *stored);
    // Replaces any uid in the manifest, as in text copied from another cluster; the API server
    // refuses an update whose uid differs from the stored one.
    kube::metadata_of(ingress)["uid"] = summary::string_at(*stored, {"metadata", "uid"});
    written = co_await client->client->async_update(ctx, collection.named(name), std::move(object), write);
  }
  if (!written) co_return Error::wrap(std::move(written).error(), "failed to apply ingress " + name);
  // Built from the server's answer, not from the manifest, so the row shows what was stored,
  // defaults included.
  auto row = convertIngressToSummary(*written, std::chrono::system_clock::now());
  TlsCache cache;
  co_await enrichIngressTLS(ctx, *client->client, row, cache);
  co_return row;
}

asio::awaitable<Result<DeleteIngressResult>> async_DeleteIngress(Manager& manager, CallContext ctx,
                                                                 DeleteIngressParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  // Without a namespace the path names no Ingress at all, and its "not
  // found" would read as deleted.
  if (params.ns.empty()) {
    co_return Error::wrap(Error("no namespace given"), "failed to delete ingress " + params.name);
  }
  kube::DeleteOptions options;
  auto deleted = co_await client->client->async_delete(ctx, ingresses_path().in(params.ns).named(params.name), options);
  // Deleting an Ingress that is already gone counts as success, so the call can be repeated.
  if (!deleted && !kube::is_not_found(deleted.error())) {
    co_return Error::wrap(std::move(deleted).error(), "failed to delete ingress " + params.name);
  }
  co_return DeleteIngressResult{};
}

asio::awaitable<Result<PodYamlResult>> async_GetIngressYaml(Manager& manager, CallContext ctx,
                                                            IngressYamlParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto obj = co_await client->client->async_get(ctx, ingresses_path().in(params.ns).named(params.ingressName));
  if (!obj) co_return Error::wrap(std::move(obj).error(), "failed to get ingress " + params.ingressName);
  // Renders the fetched object itself, not a row, so no TLS check or Secret read takes place.
  co_return PodYamlResult{rows::objectYaml(std::move(*obj), "Ingress", kApiVersion)};
}

}  // namespace lumavane::cluster::ingresses
