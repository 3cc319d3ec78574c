#pragma once
// Secrets: a summary list that reads no secret values (the Table form with
// the objects' data skipped unread, the full objects only when that fails),
// a YAML view built with every value redacted, the editor's view that
// reveals one secret's values to its caller only, and the checked write of
// its entries. No value is ever part of an error text or a log line; names
// and keys are.

#include <cstdint>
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
#include "kube/rest/client.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::config {

namespace bj = boost::json;

using rows::PodYamlResult;

// A row from the full object, or from a Table row (metadataOnly: no keys,
// size -1, the server's own age text, the creation time and labels of the
// row's metadata, no annotations: kubectl's last-applied one holds the data).
struct SecretSummary {
  rows::ObjectMeta meta;
  std::string type;
  std::vector<std::string> keys;
  std::int64_t dataKeyCount = 0;
  std::int64_t sizeBytes = 0;
  bool immutable = false;
  bool metadataOnly = false;

  template <class V>
  static void members(V& v, SecretSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("type", s.type);
    v("keys", s.keys);
    v("dataKeyCount", s.dataKeyCount);
    v("sizeBytes", s.sizeBytes);
    v("immutable", s.immutable);
    v("metadataOnly", s.metadataOnly, json::omit_empty);
    rows::trailing_meta_members(v, s.meta);
  }
};

// {"items": [SecretSummary...], "totalCount": n}, items never null, held as text.
struct ListSecretsResult {
  RowsText rows;

  std::vector<std::string> take_text() && { return std::move(rows).take_text(); }
};

void tag_invoke(boost::json::value_from_tag, bj::value& out, const ListSecretsResult& r);

// A value as text, or as padded base64 when `binary` (its bytes are not UTF-8).
struct SecretEditEntry {
  std::string key;
  std::string value;
  bool binary = false;

  template <class V>
  static void members(V& v, SecretEditEntry& e) {
    v("key", e.key);
    v("value", e.value);
    v("binary", e.binary);
  }
};

struct SecretEditData {
  rows::ObjectMeta meta;
  std::string resourceVersion;
  bool immutable = false;
  std::string type;
  std::vector<SecretEditEntry> entries;  // sorted by key

  template <class V>
  static void members(V& v, SecretEditData& d) {
    v("name", d.meta.name);
    v("namespace", d.meta.ns);
    v("resourceVersion", d.resourceVersion);
    v("immutable", d.immutable);
    v("type", d.type);
    v("entries", d.entries);
    rows::trailing_meta_members(v, d.meta);
  }
};

struct SecretUpdateParams;
// Why `p` cannot be applied as it stands ("entries" missing), or none.
std::optional<std::string> missing_member(const SecretUpdateParams& p);

// The complete new entries in the editor's order; a key left out is removed.
// A missing or null "entries" is refused, not read as no entries.
struct SecretUpdateParams {
  std::string contextName;
  std::string ns;
  std::string name;
  std::string resourceVersion;
  std::optional<std::vector<SecretEditEntry>> entries;

  template <class V>
  static void members(V& v, SecretUpdateParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
    v("resourceVersion", p.resourceVersion);
    v("entries", p.entries);
  }
  template <class C>
  static void checks(C& c, const SecretUpdateParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
    c.bounded("resourceVersion", p.resourceVersion);
    if (auto missing = missing_member(p)) c.fail(*missing);
  }
};

SecretSummary convertSecret(const bj::value& secret, kube::TimePoint now);
// The editor's view: each value as text when its bytes are UTF-8, else as base64.
SecretEditData convertSecretEditData(const bj::value& secret, kube::TimePoint now);
// The document of the YAML view: name, namespace, labels, annotations, type,
// each data key with "<redacted>", and immutable when it is set; nothing else.
// kubectl's last-applied-configuration annotation holds the values too: it
// reads "<redacted>" here and in the full-object rows.
bj::value secretYamlDocument(const bj::value& secret);

// The new data (key to bytes), or why the entries are refused: the first bad
// key, repeated key or binary value that is not padded base64 in the list's
// order, or more than 1 MiB in all.
Result<std::map<std::string, std::string>> validateSecretUpdate(const std::vector<SecretEditEntry>& entries);

// Reads the Table form's columns and rows as they arrive.
class SecretTableRows {
 public:
  // `asked_namespace` names rows whose namespace neither a cell nor the
  // row's object gives ("" for every namespace).
  explicit SecretTableRows(std::string asked_namespace);

  // One element of the answer's "columnDefinitions" or "rows": the row it
  // makes, or none (a column, or a row without a name).
  std::optional<SecretSummary> add(std::string_view array, const bj::value& item);
  // Set when a row came before the columns, which the rows cannot be read without.
  bool rows_before_columns() const { return rows_before_columns_; }

 private:
  std::string cell(const bj::value& row, std::string_view column) const;

  std::string asked_namespace_;
  std::map<std::string, std::size_t, std::less<>> columns_;
  std::size_t column_count_ = 0;
  bool rows_before_columns_ = false;
};

// The Table rows of `ns` ("" for every namespace), written as they come:
// the objects' metadata and immutability, never their data.
boost::asio::awaitable<Result<RowsText>> listSecretsFromTable(CallContext ctx, kube::Client& client, std::string ns);

boost::asio::awaitable<Result<ListSecretsResult>> async_ListSecrets(Manager& manager, CallContext ctx,
                                                                    ConfigListParams params);
boost::asio::awaitable<Result<PodYamlResult>> async_GetSecretYaml(Manager& manager, CallContext ctx,
                                                                  ConfigObjectParams params);
boost::asio::awaitable<Result<SecretEditData>> async_GetSecretEditData(Manager& manager, CallContext ctx,
                                                                       ConfigObjectParams params);
boost::asio::awaitable<Result<ConfigStorageUpdateResult>> async_ApplySecret(Manager& manager, CallContext ctx,
                                                                            SecretUpdateParams params);

}  // namespace lumavane::cluster::config
