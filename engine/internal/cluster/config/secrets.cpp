/*
 * Lists secrets, shows one as YAML or as editable entries, and applies an edited set. A list first
 * asks the API server for its Table form, where SecretTableRows learns the columns and then turns
 * rows into summaries without their data; if that fails, the full objects are listed and converted
 * instead. The YAML view and the list's annotations go through the redaction rule, while the
 * editor's view carries the decoded values. An apply checks the entries inside a callback that
 * async_apply_entries is given, and encodes them again there.
 */
#include "cluster/config/secrets.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>

#include <boost/json/object.hpp>

#include "cluster/config/apply_steps.hpp"
#include "cluster/rows/list_items.hpp"
#include "cluster/rows/secret_redaction.hpp"
#include "cluster/summary/fields.hpp"
#include "json/write.hpp"
#include "kube/util/base64.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::cluster::config {

namespace asio = boost::asio;

namespace {

// The Table form only: no fall-back to the full list inside one request.
constexpr std::string_view kTableOnlyAccept = "application/json;as=Table;v=v1;g=meta.k8s.io";

// The annotations as the redaction rule shows them.
rows::StringMap shown_annotations(const bj::value& secret) {
  // Builds an object with nothing but the annotations at their usual path, so the redaction rule
  // can run on it without a copy of the secret's data.
  bj::value shown = bj::object{};
  if (const auto* a = summary::field(secret, {"metadata", "annotations"}))
    shown.as_object()["metadata"] = {{"annotations", *a}};
  rows::redact_secret_values(shown);
  return rows::string_map_at(shown, {"metadata", "annotations"});
}

// A stored value's bytes; the API server only stores padded base64.
std::string stored_bytes(const bj::value& v) {
  const auto* s = v.if_string();
  if (!s) return {};
  return kube::base64_decode(*s).value_or(std::string());
}

std::int64_t stored_size(const bj::value& v) {
  const auto* s = v.if_string();
  if (!s) return 0;
  // Asks for the size alone, so a list row needs no decoded copy of the value. A text without a
  // decoded size counts 0.
  return static_cast<std::int64_t>(kube::base64_decoded_size(*s).value_or(0));
}

// A cell as plain text: a string as it is, a whole number as its digits.
std::string cell_text(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::string:
      return std::string(v.get_string());
    case bj::kind::int64:
      return std::to_string(v.get_int64());
    case bj::kind::uint64:
      return std::to_string(v.get_uint64());
    case bj::kind::double_: {
      std::string out;
      json::write_double(out, v.get_double());
      return out;
    }
    case bj::kind::bool_:
      return v.get_bool() ? "true" : "false";
    case bj::kind::null:
      return {};
    default:
      // Arrays and objects are shown as their JSON text.
      return json::write(v);
  }
}

// A decimal integer with optional sign and surrounding white space; 0 otherwise.
std::int64_t count_of(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char, which a byte above 127 can
  // be.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // std::from_chars reads a minus sign but not a plus sign, so the plus is taken off by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be used up: " +12 " gives 12, while "12x", an empty text and a number too
  // large for 64 bits give 0.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return n;
}

// Takes params by reference, so the caller must keep them alive until this finishes. Both callers
// do, by awaiting it at once with params in their own frame.
asio::awaitable<Result<bj::value>> async_get_secret(Manager& manager, CallContext ctx,
                                                    const ConfigObjectParams& params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  auto secret = co_await client->client->async_get(ctx, object_path(kSecretKind, params.ns, params.name));
  if (!secret) co_return get_failed(std::move(secret).error(), kSecretKind, params.name);
  co_return std::move(*secret);
}

}  // namespace

SecretSummary convertSecret(const bj::value& secret, kube::TimePoint now) {
  SecretSummary s;
  s.meta = rows::object_meta(secret, now, rows::UnsetCreation::empty);
  // Has to come after the line above, which assigns the whole meta; the other way round, the
  // annotations would be listed without redaction.
  s.meta.annotations = shown_annotations(secret);
  s.type = summary::string_at(secret, {"type"});
  if (const auto* data = summary::object_at(secret, {"data"})) {
    s.dataKeyCount = static_cast<std::int64_t>(data->size());
    for (const auto& kv : *data) {
      s.keys.emplace_back(kv.key());
      // A key "ab" holding "AAEC" adds 2 + 3.
      s.sizeBytes += static_cast<std::int64_t>(kv.key().size()) + stored_size(kv.value());
    }
  }
  std::sort(s.keys.begin(), s.keys.end());
  s.immutable = summary::bool_at(secret, {"immutable"});
  return s;
}

SecretEditData convertSecretEditData(const bj::value& secret, kube::TimePoint now) {
  SecretEditData d;
  d.meta = rows::object_meta(secret, now, rows::UnsetCreation::empty);
  d.resourceVersion = summary::string_at(secret, {"metadata", "resourceVersion"});
  d.immutable = summary::bool_at(secret, {"immutable"});
  d.type = summary::string_at(secret, {"type"});
  if (const auto* data = summary::object_at(secret, {"data"})) {
    for (const auto& kv : *data) {
      auto bytes = stored_bytes(kv.value());
      // A JSON string can carry only valid Unicode text, so other bytes travel as base64 with the
      // binary flag set. The single byte 0xff becomes "/w==" with true; validateSecretUpdate reads
      // the flag to turn it back.
      if (valid_utf8(bytes)) {
        d.entries.push_back({std::string(kv.key()), std::move(bytes), false});
      } else {
        d.entries.push_back({std::string(kv.key()), kube::base64_encode(bytes), true});
      }
    }
  }
  std::sort(d.entries.begin(), d.entries.end(),
            [](const SecretEditEntry& a, const SecretEditEntry& b) { return a.key < b.key; });
  return d;
}

// Redacts a copy first and then builds the document from that copy alone. Members are picked by
// name, so whatever is not named here, such as managed fields, stays out of the view.
bj::value secretYamlDocument(const bj::value& stored) {
  bj::value secret = stored;
  rows::redact_secret_values(secret);
  bj::object metadata;
  metadata["name"] = summary::string_at(secret, {"metadata", "name"});
  metadata["namespace"] = summary::string_at(secret, {"metadata", "namespace"});
  const std::pair<const char*, rows::StringMap> maps[] = {
      {"labels", rows::string_map_at(secret, {"metadata", "labels"})},
      {"annotations", rows::string_map_at(secret, {"metadata", "annotations"})},
  };
  for (const auto& [member, map] : maps) {
    if (map.empty()) continue;
    bj::object o;
    for (const auto& [k, v] : map) o[k] = v;
    metadata[member] = std::move(o);
  }
  bj::object doc;
  doc["apiVersion"] = "v1";
  doc["kind"] = "Secret";
  doc["metadata"] = std::move(metadata);
  doc["type"] = summary::string_at(secret, {"type"});
  if (const auto* data = summary::object_at(secret, {"data"}); data && !data->empty()) doc["data"] = *data;
  // Shown only if stored as a boolean, so a stored false appears and an absent member is not made
  // up.
  if (const auto* immutable = summary::field(secret, {"immutable"}); immutable && immutable->is_bool()) {
    doc["immutable"] = immutable->get_bool();
  }
  return doc;
}

// Returns decoded bytes by key, or the first fault in the order of the entries; the size limit is
// looked at last, and exactly 1 MiB passes.
Result<std::map<std::string, std::string>> validateSecretUpdate(const std::vector<SecretEditEntry>& entries) {
  std::map<std::string, std::string> data;
  std::int64_t total = 0;
  for (const auto& e : entries) {
    if (auto valid = validateConfigStorageKey(e.key); !valid) return std::move(valid).error();
    // Entries come as a list, which can repeat a key. Without this check, emplace would quietly
    // keep the first value and drop the second.
    if (data.contains(e.key)) return Error("duplicate Secret key " + quoted(e.key));
    std::string bytes;
    if (e.binary) {
      auto decoded = kube::base64_decode(e.value);
      if (!decoded) return Error("value for key " + quoted(e.key) + " is not valid base64");
      bytes = std::move(*decoded);
    } else {
      bytes = e.value;
    }
    // Must precede the next line, which moves the bytes out.
    total += static_cast<std::int64_t>(e.key.size() + bytes.size());
    data.emplace(e.key, std::move(bytes));
  }
  if (total > kConfigStorageLimit) return Error("Secret data exceeds the 1 MiB Kubernetes limit");
  return data;
}

SecretTableRows::SecretTableRows(std::string asked_namespace) : asked_namespace_(std::move(asked_namespace)) {}

// Called for the items of both table arrays. Column definitions fill columns_ and give no row; any
// other item is read as a row through those columns, so the definitions have to arrive first.
std::optional<SecretSummary> SecretTableRows::add(std::string_view array, const bj::value& item) {
  if (array == "columnDefinitions") {
    // A later column of the same name wins.
    auto name = summary::string_at(item, {"name"});
    // Lower case, because the lookups below use names such as "name" and "age" whatever case the
    // server sends.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The running count is the position of the column's cell in a row. It grows for a repeated
    // name too, or the later columns would be off by one.
    columns_[name] = column_count_++;
    return std::nullopt;
  }
  // Only noted here, as one row cannot fail the list; listSecretsFromTable checks it after the
  // read and discards everything.
  if (column_count_ == 0) rows_before_columns_ = true;
  SecretSummary s;
  s.meta.name = cell(item, "name");
  // A row without a name is left out, since it could be neither sorted nor opened.
  if (s.meta.name.empty()) return std::nullopt;
  s.meta.ns = cell(item, "namespace");
  // The namespace may have no column, so the row's object is tried next and the namespace of the
  // request last.
  if (s.meta.ns.empty()) s.meta.ns = summary::string_at(item, {"object", "metadata", "namespace"});
  if (s.meta.ns.empty()) s.meta.ns = asked_namespace_;
  s.dataKeyCount = count_of(cell(item, "data"));
  s.type = cell(item, "type");
  s.meta.age = cell(item, "age");
  if (const auto* object = summary::field(item, {"object"})) {
    s.meta.creationTimestamp = rows::creationTime(*object);
    s.meta.labels = rows::string_map_at(*object, {"metadata", "labels"});
    s.immutable = summary::bool_at(*object, {"immutable"});
  }
  // Marks the size as unknown. The values were not read, and 0 would look like a secret without
  // data.
  s.sizeBytes = -1;
  s.metadataOnly = true;
  return s;
}

std::string SecretTableRows::cell(const bj::value& row, std::string_view column) const {
  const auto it = columns_.find(column);
  const auto* cells = summary::array_at(row, {"cells"});
  // An unknown column, a row without cells and a row too short for the column all read as empty
  // text.
  if (it == columns_.end() || !cells || it->second >= cells->size()) return {};
  return cell_text((*cells)[it->second]);
}

asio::awaitable<Result<RowsText>> listSecretsFromTable(CallContext ctx, kube::Client& client, std::string ns) {
  // Copies ns for the fallback namespace, and must stay above the request path, which moves it
  // away.
  SecretTableRows rows(ns);
  RowsText text;
  rows::ListRequest request;
  request.path = kube::ResourcePath::core("secrets").in(std::move(ns));
  // Immutability is a member of the object, not of its metadata, so the rows
  // carry the object; its data is skipped unread, so no value is ever built.
  request.query.add("includeObject", "Object");
  request.accept = std::string(kTableOnlyAccept);
  request.shape = rows::table_shape();
  request.shape.skipped = {"object", "data"};
  request.kind = "Table";
  // A fault while reading ends this path only; the full list takes over.
  try {
    auto read = co_await rows::async_read_list(client, std::move(ctx), std::move(request),
                                               [&](std::string_view array, const bj::value& item) {
                                                 if (auto row = rows.add(array, item)) {
                                                   text.add(row->meta.ns, row->meta.name, json::to_value(*row));
                                                 }
                                               });
    if (!read) co_return std::move(read).error();
  } catch (const std::exception& e) {
    co_return Error(std::string("table API is unavailable: ") + e.what());
  }
  // Such rows were read without knowing their columns, so the text is given up and the caller
  // turns to the full list.
  if (rows.rows_before_columns()) co_return Error("table API is unavailable: rows came before their columns");
  co_return text;
}

asio::awaitable<Result<ListSecretsResult>> async_ListSecrets(Manager& manager, CallContext ctx,
                                                             ConfigListParams params) {
  auto client = manager.GetClientForContext(params.contextName);
  if (!client) co_return std::move(client).error();
  const auto ns = rows::list_namespace(std::move(params.ns));
  ListSecretsResult result;
  // Passes copies of ctx and ns, as both are needed again if the table fails.
  auto table = co_await listSecretsFromTable(ctx, *client->client, ns);
  // A table with no rows is still a success, so an empty namespace does not cost a second request.
  if (table) {
    result.rows = std::move(*table);
    co_return result;
  }
  // Why the table failed is dropped: only the full list's failure is reported.
  const auto now = std::chrono::system_clock::now();
  auto listed = co_await rows::async_list_items(*client->client, ctx, kube::ResourcePath::core("secrets").in(ns),
                                                [&](const bj::value& secret) {
                                                  auto row = convertSecret(secret, now);
                                                  // The table path filled a RowsText of its own, so
                                                  // rows it read before failing are not repeated here.
                                                  result.rows.add(row.meta.ns, row.meta.name, json::to_value(row));
                                                });
  if (!listed) co_return Error::wrap(std::move(listed).error(), "failed to list secrets");
  co_return result;
}

asio::awaitable<Result<PodYamlResult>> async_GetSecretYaml(Manager& manager, CallContext ctx,
                                                           ConfigObjectParams params) {
  auto secret = co_await async_get_secret(manager, std::move(ctx), params);
  if (!secret) co_return std::move(secret).error();
  co_return PodYamlResult{kube::yaml_view(secretYamlDocument(*secret))};
}

asio::awaitable<Result<SecretEditData>> async_GetSecretEditData(Manager& manager, CallContext ctx,
                                                                ConfigObjectParams params) {
  auto secret = co_await async_get_secret(manager, std::move(ctx), params);
  if (!secret) co_return std::move(secret).error();
  co_return convertSecretEditData(*secret, std::chrono::system_clock::now());
}

std::optional<std::string> missing_member(const SecretUpdateParams& p) {
  if (p.entries) return std::nullopt;
  return "entries is required: the complete new set of entries, [] for none";
}

asio::awaitable<Result<ConfigStorageUpdateResult>> async_ApplySecret(Manager& manager, CallContext ctx,
                                                                     SecretUpdateParams params) {
  // Guards the dereference of params.entries below, which needs a value to be there.
  if (auto missing = missing_member(params)) co_return Error(*missing);
  ApplyTarget target{params.contextName, params.ns, params.name, params.resourceVersion};
  auto set_entries = [entries = std::move(*params.entries)](bj::object& object) -> Status {
    // Runs before any change to the object, so refused entries leave it as it was read.
    auto data = validateSecretUpdate(entries);
    if (!data) return std::move(data).error();
    bj::object encoded;
    for (const auto& [key, bytes] : *data) encoded[key] = kube::base64_encode(bytes);
    if (encoded.empty()) {
      object.erase("data");
    } else {
      object["data"] = std::move(encoded);
    }
    // Kubernetes merges stringData over data on a write, so anything left in it could override or
    // bring back entries the edit has changed or removed.
    object.erase("stringData");
    return {};
  };
  co_return co_await async_apply_entries(manager, std::move(ctx), kSecretKind, std::move(target),
                                         std::move(set_entries));
}

void tag_invoke(boost::json::value_from_tag, bj::value& out, const ListSecretsResult& r) { out = rows_value(r.rows); }

}  // namespace lumavane::cluster::config
