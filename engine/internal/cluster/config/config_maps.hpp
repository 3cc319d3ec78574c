#pragma once
// Config maps: the summary list, the YAML view, the editor's view of one
// config map, and the checked write of its entries. A write reads the
// object, checks it and the new entries, and updates the whole object with
// the resourceVersion that was read after a server-side dry run, so a
// concurrent change is refused as a conflict, never retried.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "calls/call_context.hpp"
#include "cluster/config/config_storage.hpp"
#include "cluster/config/rows_text.hpp"
#include "cluster/manager.hpp"
#include "cluster/rows/object_yaml.hpp"
#include "cluster/rows/row_fields.hpp"
#include "errors/result.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::config {

namespace bj = boost::json;

using rows::PodYamlResult;
using rows::StringMap;

struct ConfigMapSummary {
  rows::ObjectMeta meta;
  // Keys of data and binaryData together, sorted; a key in both is listed twice.
  std::vector<std::string> keys;
  std::int64_t dataKeyCount = 0;
  std::int64_t binaryKeyCount = 0;
  std::int64_t sizeBytes = 0;
  bool immutable = false;

  template <class V>
  static void members(V& v, ConfigMapSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("keys", s.keys);
    v("dataKeyCount", s.dataKeyCount);
    v("binaryKeyCount", s.binaryKeyCount);
    v("sizeBytes", s.sizeBytes);
    v("immutable", s.immutable);
    rows::trailing_meta_members(v, s.meta);
  }
};

// {"items": [ConfigMapSummary...], "totalCount": n}, items never null, held
// as text.
struct ListConfigMapsResult {
  RowsText rows;

  std::vector<std::string> take_text() && { return std::move(rows).take_text(); }
};

void tag_invoke(boost::json::value_from_tag, bj::value& out, const ListConfigMapsResult& r);

struct ConfigMapEditData {
  rows::ObjectMeta meta;
  std::string resourceVersion;
  bool immutable = false;
  StringMap data;
  // Each binary entry as standard base64 with padding.
  StringMap binaryData;

  template <class V>
  static void members(V& v, ConfigMapEditData& d) {
    v("name", d.meta.name);
    v("namespace", d.meta.ns);
    v("resourceVersion", d.resourceVersion);
    v("immutable", d.immutable);
    v("data", d.data);
    v("binaryData", d.binaryData, json::omit_empty);
    rows::trailing_meta_members(v, d.meta);
  }
};

struct ConfigMapUpdateParams;
// Why `p` cannot be applied as it stands ("data" missing), or none.
std::optional<std::string> missing_member(const ConfigMapUpdateParams& p);

// The complete new entries: a text entry or binary entry left out is removed,
// so an editor sends back the binaryData that "configmaps.editData" gave it.
// A missing or null "data" is refused, not read as no entries: a client that
// drops the member would wipe the object.
struct ConfigMapUpdateParams {
  std::string contextName;
  std::string ns;
  std::string name;
  std::string resourceVersion;
  std::optional<StringMap> data;
  StringMap binaryData;  // base64 with padding

  template <class V>
  static void members(V& v, ConfigMapUpdateParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
    v("resourceVersion", p.resourceVersion);
    v("data", p.data);
    v("binaryData", p.binaryData);
  }
  template <class C>
  static void checks(C& c, const ConfigMapUpdateParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
    c.bounded("resourceVersion", p.resourceVersion);
    if (auto missing = missing_member(p)) c.fail(*missing);
  }
};

// Key bytes plus value bytes over data and binaryData (binary values as
// their decoded bytes).
std::int64_t configMapSize(const bj::value& configMap);

// The string map at `path` of `object`; an absent map gives an empty one.
StringMap copyStringMap(const bj::value& object, std::initializer_list<std::string_view> path);

ConfigMapSummary convertConfigMap(const bj::value& configMap, kube::TimePoint now);
// The editor's view of a config map as read.
ConfigMapEditData convertConfigMapEditData(const bj::value& configMap, kube::TimePoint now);

// The decoded binary entries, or why the new entries are refused: a bad key,
// a binary value that is not padded base64, or more than 1 MiB in all.
Result<std::map<std::string, std::string>> validateConfigMapUpdate(const StringMap& data, const StringMap& binaryData);

boost::asio::awaitable<Result<ListConfigMapsResult>> async_ListConfigMaps(Manager& manager, CallContext ctx,
                                                                          ConfigListParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetConfigMapYaml(Manager& manager, CallContext ctx,
                                                                     ConfigObjectParams params);
boost::asio::awaitable<Result<ConfigMapEditData>> async_GetConfigMapEditData(Manager& manager, CallContext ctx,
                                                                             ConfigObjectParams params);
boost::asio::awaitable<Result<ConfigStorageUpdateResult>> async_ApplyConfigMap(Manager& manager, CallContext ctx,
                                                                               ConfigMapUpdateParams params);

}  // namespace lumavane::cluster::config
