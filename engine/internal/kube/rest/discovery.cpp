/*
 * Asks a Kubernetes API server what it offers and turns the JSON answers into one Discovery value.
 * The record structs mirror the wire format, and json::decode fills them through their members
 * templates before plain functions copy them into the public types. async_discover_all requests
 * /api, then /apis. If both bodies are aggregated lists, it feeds them to add_aggregated_discovery
 * in that order, which puts the core group first. Otherwise it builds the group list itself and
 * awaits one request per group version, one after another, collecting failures beside the
 * successes.
 */
#include "kube/rest/discovery.hpp"

#include "json/decode.hpp"
#include "kube/rest/client.hpp"
#include "kube/rest/kube_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// One header value in order of preference: v2, then v2beta1, then plain JSON. The last entry lets
// a server without aggregated discovery still answer. The literals are joined by the compiler, so
// the comma closing the first one is part of the list.
constexpr std::string_view kAggregatedAccept =
    "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList,"
    "application/json;g=apidiscovery.k8s.io;v=v2beta1;as=APIGroupDiscoveryList,application/json";

Error bad_answer(std::string text) { return Error::from_code(KubeErrc::invalid_response, std::move(text)); }

// Aggregated discovery records (apidiscovery.k8s.io v2 and v2beta1).
struct ResponseKind {
  std::string kind;
  // The decoder's map from JSON key to field, as in the records below. A field missing here is not
  // filled, so a new one must be added in both places.
  template <class V>
  static void members(V& v, ResponseKind& r) {
    v("kind", r.kind);
  }
};

struct SubresourceRecord {
  std::string subresource;
  // The kind sits one level down in the answer; the public ApiResource flattens it to a plain
  // string.
  ResponseKind responseKind;
  std::vector<std::string> verbs;
  template <class V>
  static void members(V& v, SubresourceRecord& r) {
    v("subresource", r.subresource);
    v("responseKind", r.responseKind);
    v("verbs", r.verbs);
  }
};

struct ResourceRecord {
  std::string resource;
  ResponseKind responseKind;
  // A word in this format, not a flag: "Namespaced" becomes true in ApiResource and other values
  // become false.
  std::string scope;
  std::string singularResource;
  std::vector<std::string> verbs;
  std::vector<std::string> shortNames;
  std::vector<std::string> categories;
  std::vector<SubresourceRecord> subresources;
  template <class V>
  static void members(V& v, ResourceRecord& r) {
    v("resource", r.resource);
    v("responseKind", r.responseKind);
    v("scope", r.scope);
    v("singularResource", r.singularResource);
    v("verbs", r.verbs);
    v("shortNames", r.shortNames);
    v("categories", r.categories);
    v("subresources", r.subresources);
  }
};

struct VersionRecord {
  std::string version;
  std::vector<ResourceRecord> resources;
  std::string freshness;
  template <class V>
  static void members(V& v, VersionRecord& r) {
    v("version", r.version);
    v("resources", r.resources);
    v("freshness", r.freshness);
  }
};

struct MetadataRecord {
  std::string name;
  template <class V>
  static void members(V& v, MetadataRecord& r) {
    v("name", r.name);
  }
};

struct GroupRecord {
  MetadataRecord metadata;
  std::vector<VersionRecord> versions;
  template <class V>
  static void members(V& v, GroupRecord& r) {
    v("metadata", r.metadata);
    v("versions", r.versions);
  }
};

struct GroupDiscoveryList {
  std::string kind;
  std::vector<GroupRecord> items;
  template <class V>
  static void members(V& v, GroupDiscoveryList& r) {
    v("kind", r.kind);
    v("items", r.items);
  }
};

// Per group-version records (APIResourceList, APIGroupList, APIVersions).
struct LegacyResource {
  std::string name;
  std::string singularName;
  bool namespaced = false;
  std::string kind;
  std::vector<std::string> verbs;
  std::vector<std::string> shortNames;
  std::vector<std::string> categories;
  template <class V>
  static void members(V& v, LegacyResource& r) {
    v("name", r.name);
    v("singularName", r.singularName);
    v("namespaced", r.namespaced);
    v("kind", r.kind);
    v("verbs", r.verbs);
    v("shortNames", r.shortNames);
    v("categories", r.categories);
  }
};

struct ResourceList {
  std::string kind;
  std::string groupVersion;
  std::vector<LegacyResource> resources;
  template <class V>
  static void members(V& v, ResourceList& r) {
    v("kind", r.kind);
    v("groupVersion", r.groupVersion);
    v("resources", r.resources);
  }
};

struct GroupVersionRef {
  std::string groupVersion;
  std::string version;
  template <class V>
  static void members(V& v, GroupVersionRef& r) {
    v("groupVersion", r.groupVersion);
    v("version", r.version);
  }
};

struct LegacyGroup {
  std::string name;
  std::vector<GroupVersionRef> versions;
  GroupVersionRef preferredVersion;
  template <class V>
  static void members(V& v, LegacyGroup& r) {
    v("name", r.name);
    v("versions", r.versions);
    v("preferredVersion", r.preferredVersion);
  }
};

struct LegacyGroupList {
  std::string kind;
  std::vector<LegacyGroup> groups;
  // One record serves both endpoints: /api fills this list, /apis fills groups.
  std::vector<std::string> versions;  // APIVersions (the answer of /api)
  template <class V>
  static void members(V& v, LegacyGroupList& r) {
    v("kind", r.kind);
    v("groups", r.groups);
    v("versions", r.versions);
  }
};

// Peeks at the kind before a record type is chosen. Gives an empty view when the value is no
// object or its kind is absent or not a string. The view points into v, so v must outlive it.
std::string_view kind_of(const bj::value& v) {
  if (auto* obj = v.if_object()) {
    if (auto* k = obj->if_contains("kind"); k && k->is_string()) return k->get_string();
  }
  return {};
}

}  // namespace

Result<std::pair<std::string, std::string>> split_api_version(std::string_view api_version) {
  auto slash = api_version.find('/');
  if (slash == std::string_view::npos) return std::pair<std::string, std::string>{"", std::string(api_version)};
  // A second slash is refused: in "a/b/c" the first is at 1 and the search from 2 finds another at
  // 3. For "/" the search starts at the end of the string, which is allowed, and both halves come
  // out empty.
  if (api_version.find('/', slash + 1) != std::string_view::npos) {
    return Error::from_code(KubeErrc::invalid_request, "unexpected GroupVersion string: " + std::string(api_version));
  }
  return std::pair<std::string, std::string>{std::string(api_version.substr(0, slash)),
                                             std::string(api_version.substr(slash + 1))};
}

// Appends to out, so it can run once per endpoint on the same Discovery. Both checks come before
// the first append, so a refused answer leaves out as it was.
Status add_aggregated_discovery(Discovery& out, const bj::value& value) {
  auto list = json::decode<GroupDiscoveryList>(value);
  if (!list) return Error::wrap(std::move(list).error(), "invalid aggregated discovery answer");
  if (list->kind != "APIGroupDiscoveryList") return bad_answer("not an aggregated discovery answer");
  for (auto& group : list->items) {
    ApiGroupInfo info{group.metadata.name, {}};
    for (auto& version : group.versions) {
      info.versions.push_back(version.version);
      ApiGroupVersion gv{group.metadata.name, version.version, {}};
      // A stale version stays in the group's version list but goes to failed instead of
      // group_versions, so a caller can tell known but unread from nonexistent.
      if (version.freshness == "Stale") {
        out.failed.push_back(gv.group_version());
        continue;
      }
      for (auto& r : version.resources) {
        ApiResource res{r.resource, r.singularResource, r.responseKind.kind, r.scope == "Namespaced",
                        r.verbs,    r.shortNames,       r.categories};
        // Copied rather than moved, because the loop below still reads res.namespaced.
        gv.resources.push_back(res);
        for (auto& s : r.subresources) {
          // Sub-resources carry no scope of their own in this format, so they take the parent's.
          // "pods" with "log" becomes "pods/log", namespaced like pods.
          gv.resources.push_back(
              ApiResource{r.resource + "/" + s.subresource, "", s.responseKind.kind, res.namespaced, s.verbs, {}, {}});
        }
      }
      out.group_versions.push_back(std::move(gv));
    }
    out.groups.push_back(std::move(info));
  }
  return {};
}

// Here the server already lists sub-resources as entries of their own, such as
// "deployments/scale", so the entries are copied in order with no names to build.
Result<ApiGroupVersion> decode_resource_list(const bj::value& value) {
  auto list = json::decode<ResourceList>(value);
  if (!list) return Error::wrap(std::move(list).error(), "invalid discovery answer");
  if (list->kind != "APIResourceList") return bad_answer("not an APIResourceList");
  auto split = split_api_version(list->groupVersion);
  if (!split) return split.error();
  ApiGroupVersion gv{split->first, split->second, {}};
  for (auto& r : list->resources) {
    gv.resources.push_back(
        ApiResource{r.name, r.singularName, r.kind, r.namespaced, r.verbs, r.shortNames, r.categories});
  }
  return gv;
}

// The group version is taken by value so that the coroutine owns it while suspended; client is a
// reference and must outlive the call. A malformed name fails before a request is sent.
asio::awaitable<Result<ApiGroupVersion>> async_discover_group_version(CallContext ctx, Client& client,
                                                                      std::string group_version) {
  auto split = split_api_version(group_version);
  if (!split) co_return split.error();
  auto target = group_version_path(split->first, split->second);
  if (!target) co_return target.error();
  auto answer =
      co_await client.async_json_request(std::move(ctx), http::verb::get, std::move(*target), {}, "application/json");
  if (!answer) co_return std::move(answer).error();
  co_return decode_resource_list(*answer);
}

asio::awaitable<Result<Discovery>> async_discover_all(CallContext ctx, Client& client) {
  Discovery out;
  auto core = co_await client.async_json_request(ctx, http::verb::get, "/api", {}, kAggregatedAccept);
  if (!core) co_return std::move(core).error();
  auto groups = co_await client.async_json_request(ctx, http::verb::get, "/apis", {}, kAggregatedAccept);
  if (!groups) co_return std::move(groups).error();

  // The format is judged by the bodies, and both must be aggregated to take this path. kind_of
  // returns views into core and groups, which are still alive here.
  if (kind_of(*core) == "APIGroupDiscoveryList" && kind_of(*groups) == "APIGroupDiscoveryList") {
    if (auto st = add_aggregated_discovery(out, *core); !st) co_return std::move(st).error();
    if (auto st = add_aggregated_discovery(out, *groups); !st) co_return std::move(st).error();
    co_return out;
  }

  // A server without aggregated discovery: list the groups, then ask each version.
  auto versions = json::decode<LegacyGroupList>(*core);
  auto group_list = json::decode<LegacyGroupList>(*groups);
  if (!versions || !group_list) co_return bad_answer("invalid discovery answer");
  if (!versions->versions.empty()) out.groups.push_back(ApiGroupInfo{"", versions->versions});
  for (auto& g : group_list->groups) {
    ApiGroupInfo info{g.name, {}};
    // The preferred version goes first and is skipped in the loop below, which gives the order
    // ApiGroupInfo promises: preferred v2 with versions v1, v2 becomes v2, v1.
    if (!g.preferredVersion.version.empty()) info.versions.push_back(g.preferredVersion.version);
    for (auto& v : g.versions) {
      if (v.version != g.preferredVersion.version) info.versions.push_back(v.version);
    }
    out.groups.push_back(std::move(info));
  }
  std::optional<Error> last_error;
  // The loop appends to group_versions and failed while walking groups. Appending to groups itself
  // here would invalidate the iteration.
  for (const auto& group : out.groups) {
    for (const auto& version : group.versions) {
      std::string gv = group.name.empty() ? version : group.name + "/" + version;
      auto resources = co_await async_discover_group_version(ctx, client, gv);
      if (resources) {
        out.group_versions.push_back(std::move(*resources));
      } else {
        // A deadline or cancellation ends the whole call, since the remaining requests share the
        // same context. Other errors cost just this one version.
        if (is_deadline_or_cancel(resources.error())) co_return std::move(resources).error();
        out.failed.push_back(gv);
        last_error = std::move(resources).error();
      }
    }
  }
  // With three versions and two failures the caller gets one version and two names in failed. If
  // every request failed, the last error is returned. If there were no versions to ask for, there
  // is no error and the result is empty.
  if (out.group_versions.empty() && last_error) co_return *last_error;
  co_return out;
}

}  // namespace lumavane::kube
