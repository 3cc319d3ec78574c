// Turning one file's text into manifests: documents split at "---" lines,
// read through their JSON form, Lists expanded, objects normalised.

#include "adapters/outbound/filesystem/manifest_source.hpp"
#include "domain/shared/text.hpp"
#include "kube/util/yaml_to_json.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::filesystem::manifest_rules {

namespace bj = boost::json;
namespace dg = domain::gitops;
using application::gitops::LoadedManifests;

namespace {

constexpr std::string_view kBlanks = " \t\n\r\v\f";

std::string stringValue(const bj::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? shared::TrimSpace(v->get_string()) : std::string();
}

void sanitizeDesired(bj::object& object) {
  object.erase("status");
  if (auto* meta = object.if_contains("metadata"); meta && meta->is_object()) meta->as_object().erase("managedFields");
}

// The document as kubectl's reader hands it on: line by line, each line
// ending in "\n" (a "\r\n" becomes one, the last line gains one), so a block
// scalar at the end of a file without a final newline keeps its own.
std::string linesOf(std::string_view doc) {
  std::string out;
  out.reserve(doc.size() + 1);
  while (!doc.empty()) {
    const auto end = doc.find('\n');
    auto line = doc.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += line;
    out += '\n';
    doc = end == std::string_view::npos ? std::string_view() : doc.substr(end + 1);
  }
  return out;
}

bool isList(const bj::object& object) {
  const auto* items = object.if_contains("items");
  return items && items->is_array() && stringValue(object, "kind").ends_with("List");
}

// Fails only when the call ends, which the reader notices inside a document too.
Status loadDocument(const CallContext& ctx, std::string_view doc, const std::string& path, LoadedManifests& out) {
  if (auto ended = ctx.err()) return *ended;
  if (doc.find_first_not_of(kBlanks) == std::string_view::npos) return {};
  const auto lines = linesOf(doc);
  auto value = kube::yaml_to_json(lines, [&ctx] { return !ctx.done(); });
  if (!value) {
    if (auto ended = ctx.err()) return *ended;
    out.issues.push_back({path, "invalid YAML: " + value.error().text()});
    return {};
  }
  auto* object = value->if_object();
  if (!object || object->empty()) return {};
  for (auto& m : manifestsFromObject(ctx, std::move(*object), path)) out.manifests.push_back(std::move(m));
  if (auto ended = ctx.err()) return *ended;
  return {};
}

}  // namespace

Status loadText(const CallContext& ctx, std::string_view text, const std::string& path, LoadedManifests& out) {
  std::size_t doc_start = 0;
  std::size_t at = 0;
  std::size_t line_number = 0;
  while (at < text.size()) {
    ++line_number;
    const auto end = text.find('\n', at);
    const auto line_end = end == std::string_view::npos ? text.size() : end;
    const auto line = text.substr(at, line_end - at);
    const auto next = end == std::string_view::npos ? text.size() : end + 1;
    if (line.starts_with("---")) {
      const auto rest = shared::TrimSpace(line.substr(3));
      if (!rest.empty() && rest.front() != '#') {
        // The document this line would have ended is dropped with the rest.
        // The line itself is not quoted: it may be part of a secret.
        out.issues.push_back(
            {path, "unable to read YAML document: invalid document separator on line " + std::to_string(line_number)});
        return {};
      }
      if (auto st = loadDocument(ctx, text.substr(doc_start, at - doc_start), path, out); !st) return st;
      doc_start = next;
    }
    at = next;
  }
  return loadDocument(ctx, text.substr(doc_start), path, out);
}

std::vector<dg::Manifest> manifestsFromObject(const CallContext& ctx, bj::object object, const std::string& path) {
  std::vector<dg::Manifest> out;
  if (!isList(object)) {
    if (auto m = manifestFromObject(std::move(object), path)) out.push_back(std::move(*m));
    return out;
  }
  // Lists within the list are expanded after its other items, as kubectl
  // flattens them. An item with neither kind nor apiVersion takes them from
  // its list: a ConfigMapList's items are ConfigMaps.
  std::vector<bj::object> lists;
  lists.push_back(std::move(object));
  for (std::size_t l = 0; l < lists.size() && !ctx.done(); ++l) {
    const auto apiVersion = stringValue(lists[l], "apiVersion");
    auto kind = stringValue(lists[l], "kind");
    kind.resize(kind.size() - 4);
    auto items = std::move(lists[l]["items"].as_array());
    for (auto& item : items) {
      if (ctx.done()) break;
      auto* o = item.if_object();
      if (!o) continue;
      if (isList(*o)) {
        lists.push_back(std::move(*o));
        continue;
      }
      if (stringValue(*o, "kind").empty() && stringValue(*o, "apiVersion").empty()) {
        (*o)["kind"] = kind;
        (*o)["apiVersion"] = apiVersion;
      }
      if (auto m = manifestFromObject(std::move(*o), path)) out.push_back(std::move(*m));
    }
  }
  return out;
}

std::optional<dg::Manifest> manifestFromObject(bj::object object, const std::string& path) {
  dg::Manifest m;
  m.APIVersion = stringValue(object, "apiVersion");
  m.Kind = stringValue(object, "kind");
  auto* meta_value = object.if_contains("metadata");
  if (!meta_value || !meta_value->is_object()) return std::nullopt;
  auto& meta = meta_value->as_object();
  m.Name = stringValue(meta, "name");
  m.Namespace = stringValue(meta, "namespace");
  if (m.APIVersion.empty() || m.Kind.empty() || m.Name.empty()) return std::nullopt;

  meta["name"] = m.Name;
  if (m.Namespace.empty()) {
    meta.erase("namespace");
  } else {
    meta["namespace"] = m.Namespace;
  }
  object["apiVersion"] = m.APIVersion;
  object["kind"] = m.Kind;
  sanitizeDesired(object);
  bj::value desired(std::move(object));
  m.DesiredYAML = kube::yaml_view(desired);
  m.SourceFile = path;
  m.Desired = std::move(desired.as_object());
  return m;
}

}  // namespace lumavane::filesystem::manifest_rules
