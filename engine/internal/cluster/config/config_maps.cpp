/*
 * Turns config map objects, held as JSON values, into list rows, the editor's view and the YAML
 * view, and applies an edited set of entries. The reading calls get a client for the asked
 * context, fetch, and hand what came back to the plain conversion functions, which do no I/O. The
 * writing call wraps its entries in a callback that checks them and puts them into the object it
 * is given; async_apply_entries runs the rest. The row size and the update check count alike, key
 * bytes plus value bytes with binary decoded, so a listed size can be held against the limit.
 */
#include "cluster/config/config_maps.hpp"

#include <algorithm>
#include <chrono>

#include <boost/json/object.hpp>

#include "cluster/config/apply_steps.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/summary/fields.hpp"
#include "json/write.hpp"
#include "kube/protobuf/core.pb.h"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::config {

namespace asio = boost::asio;

namespace {

// A stored binary value's length; the API server only stores padded base64.
std::int64_t binary_size(const bj::value& v) {
  const auto* s = v.if_string();
  if (!s) return 0;
  // A text without a decoded size counts as 0, so one odd value leaves its key counted and the row
  // still listed. "AAEC" counts 3, not its 4 stored characters.
  return static_cast<std::int64_t>(kube::base64_decoded_size(*s).value_or(0));
}

std::int64_t text_size(const bj::value& v) {
  const auto* s = v.if_string();
  // Bytes of the UTF-8 text, not characters: a lone e with an acute accent counts 2.
  return s ? static_cast<std::int64_t>(s->size()) : 0;
}

bj::object string_object(const StringMap& map) {
  bj::object o;
  o.reserve(map.size());
  for (const auto& [k, v] : map) o[k] = v;
  return o;
}

// Sets `key` to `entries`, or removes it when there are none (as the typed
// object writes an empty map).
void set_map(bj::object& object, std::string_view key, bj::object entries) {
  if (entries.empty()) {
    object.erase(key);
  } else {
    object[key] = std::move(entries);
  }
}

}  // namespace

// With data {"b":"1","a":"2"} and binaryData {"c":"AAEC"} this gives 2 + 2 + 4 = 8. An absent map
// adds nothing, and a key in both maps is counted in both.
std::int64_t configMapSize(const bj::value& configMap) {
  std::int64_t size = 0;
  if (const auto* data = summary::object_at(configMap, {"data"})) {
    for (const auto& kv : *data) size += static_cast<std::int64_t>(kv.key().size()) + text_size(kv.value());
  }
  if (const auto* binary = summary::object_at(configMap, {"binaryData"})) {
    for (const auto& kv : *binary) size += static_cast<std::int64_t>(kv.key().size()) + binary_size(kv.value());
  }
  return size;
}

StringMap copyStringMap(const bj::value& object, std::initializer_list<std::string_view> path) {
  return rows::string_map_at(object, path);
}

ConfigMapSummary convertConfigMap(const bj::value& configMap, kube::TimePoint now) {
  ConfigMapSummary s;
  s.meta = rows::object_meta(configMap, now, rows::UnsetCreation::empty);
  if (const auto* data = summary::object_at(configMap, {"data"})) {
    s.dataKeyCount = static_cast<std::int64_t>(data->size());
    for (const auto& kv : *data) s.keys.emplace_back(kv.key());
  }
  if (const auto* binary = summary::object_at(configMap, {"binaryData"})) {
    s.binaryKeyCount = static_cast<std::int64_t>(binary->size());
    for (const auto& kv : *binary) s.keys.emplace_back(kv.key());
  }
  // Sorted once both maps are in, by bytes, so "B" comes before "_" and "_" before "b". Nothing is
  // merged, which keeps the length of keys equal to the two counts added up.
  std::sort(s.keys.begin(), s.keys.end());
  s.sizeBytes = configMapSize(configMap);
  s.immutable = summary::bool_at(configMap, {"immutable"});
  return s;
}

ConfigMapEditData convertConfigMapEditData(const bj::value& configMap, kube::TimePoint now) {
  ConfigMapEditData d;
  d.meta = rows::object_meta(configMap, now, rows::UnsetCreation::empty);
  d.resourceVersion = summary::string_at(configMap, {"metadata", "resourceVersion"});
  d.immutable = summary::bool_at(configMap, {"immutable"});
  d.data = copyStringMap(configMap, {"data"});
  // Stored binary values are already standard padded base64.
  d.binaryData = copyStringMap(configMap, {"binaryData"});
  return d;
}

// Stops at the first fault: text keys first, then each binary entry's key and its base64, and the
// total size last. Binary values come back decoded so that the caller need not decode them a
// second time.
Result<std::map<std::string, std::string>> validateConfigMapUpdate(const StringMap& data, const StringMap& binaryData) {
  std::int64_t total = 0;
  for (const auto& [key, value] : data) {
    if (auto valid = validateConfigStorageKey(key); !valid) return std::move(valid).error();
    total += static_cast<std::int64_t>(key.size() + value.size());
  }
  std::map<std::string, std::string> decoded;
  for (const auto& [key, value] : binaryData) {
    if (auto valid = validateConfigStorageKey(key); !valid) return std::move(valid).error();
    auto bytes = kube::base64_decode(value);
    if (!bytes) return Error("binary data for key " + quoted(key) + " is not valid base64");
    // Adds the decoded length: "AAEC" under "b" adds 1 + 3. It has to be read before the next line
    // moves the bytes away.
    total += static_cast<std::int64_t>(key.size() + bytes->size());
    decoded.emplace(key, std::move(*bytes));
  }
  // Exactly 1048576 bytes still pass. Since the sum is compared after the loops, a bad key or bad
  // base64 is reported ahead of the size.
  if (total > kConfigStorageLimit) return Error("ConfigMap data exceeds the 1 MiB Kubernetes limit");
  return decoded;
}

asio::awaitable<Result<ListConfigMapsResult>> async_ListConfigMaps(Manager& manager, CallContext ctx,
                                                                   ConfigListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  ListConfigMapsResult result;
  // One clock reading for the whole list, so rows read from different pages have ages that agree
  // with each other.
  const auto now = std::chrono::system_clock::now();
  auto path = kube::ResourcePath::core("configmaps").in(rows::list_namespace(std::move(params.ns)));
  // Pages of the JSON size: a config map may hold a megabyte.
  auto listed = co_await rows::async_list_built_in(
      *client->client, ctx, std::move(path), kube::pb::ConfigMap::default_instance(),
      [&](const bj::value& cm) {
        auto row = convertConfigMap(cm, now);
        // The row becomes text here, so neither the object nor the record is kept while later
        // pages are read.
        result.rows.add(row.meta.ns, row.meta.name, json::to_value(row));
      },
      rows::kListPageSize);
  // Rows gathered before the failure are dropped with result; a caller gets the whole list or an
  // error.
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list configmaps");
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetConfigMapYaml(Manager& manager, CallContext ctx,
                                                              ConfigObjectParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto cm = co_await client->client->async_get(ctx, object_path(kConfigMapKind, params.ns, params.name));
  if (!cm) co_return get_failed(std::move(cm).error(), kConfigMapKind, params.name);
  co_return PodYamlResult{rows::objectYaml(std::move(*cm), "ConfigMap", "v1")};
}

asio::awaitable<Result<ConfigMapEditData>> async_GetConfigMapEditData(Manager& manager, CallContext ctx,
                                                                      ConfigObjectParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto cm = co_await client->client->async_get(ctx, object_path(kConfigMapKind, params.ns, params.name));
  if (!cm) co_return get_failed(std::move(cm).error(), kConfigMapKind, params.name);
  co_return convertConfigMapEditData(*cm, std::chrono::system_clock::now());
}

std::optional<std::string> missing_member(const ConfigMapUpdateParams& p) {
  if (p.data) return std::nullopt;
  return "data is required: the complete new set of entries, {} for none";
}

asio::awaitable<Result<ConfigStorageUpdateResult>> async_ApplyConfigMap(Manager& manager, CallContext ctx,
                                                                        ConfigMapUpdateParams params) {
  // The same check as in ConfigMapUpdateParams::checks, made again because the optional is
  // dereferenced just below and must hold a value however this was called.
  if (auto missing = missing_member(params)) co_return Error(*missing);
  ApplyTarget target{params.contextName, params.ns, params.name, params.resourceVersion};
  // The callback owns the entries, since it is moved into async_apply_entries and must not lean on
  // params.
  auto set_entries = [data = std::move(*params.data),
                      binary = std::move(params.binaryData)](bj::object& object) -> Status {
    // Checked before the first change, so a refused edit leaves the object as it was read.
    auto decoded = validateConfigMapUpdate(data, binary);
    if (!decoded) return std::move(decoded).error();
    // Replaces the whole map instead of merging into it: this is how an entry the editor left out
    // gets removed.
    set_map(object, "data", string_object(data));
    bj::object binary_data;
    for (const auto& [key, bytes] : *decoded) binary_data[key] = kube::base64_encode(bytes);
    set_map(object, "binaryData", std::move(binary_data));
    return {};
  };
  co_return co_await async_apply_entries(manager, std::move(ctx), kConfigMapKind, std::move(target),
                                         std::move(set_entries));
}

void tag_invoke(boost::json::value_from_tag, bj::value& out, const ListConfigMapsResult& r) {
  out = rows_value(r.rows);
}

}  // namespace lumavane::cluster::config
