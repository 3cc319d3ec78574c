/*
 * Supplies the tag_invoke overloads through which boost::json::value_from converts the import and
 * detection results. The key names and the choice between null and an absent key are what readers
 * of the JSON depend on.
 */
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cluster/detect_records.hpp"
#include "cluster/import_records.hpp"

namespace lumavane::cluster {

namespace bj = boost::json;

namespace {

bj::value strings_or_null(const std::vector<std::string>& items) {
  // An empty list becomes null, not []: {"a", "b"} gives ["a","b"], while {} gives null.
  if (items.empty()) return nullptr;
  bj::array a;
  a.reserve(items.size());
  for (const auto& s : items) a.emplace_back(s);
  return a;
}

}  // namespace

void tag_invoke(bj::value_from_tag, bj::value& out, const ImportKubeconfigResult& r) {
  bj::object o;
  o["success"] = r.success;
  o["importedContexts"] = strings_or_null(r.importedContexts);
  o["activeContext"] = r.activeContext;
  o["savedPath"] = r.savedPath;
  o["totalContexts"] = r.totalContexts;
  // Unlike importedContexts, this key is left out altogether when nothing failed.
  if (!r.failedItems.empty()) {
    bj::array failed;
    for (const auto& f : r.failedItems) failed.push_back(bj::object{{"item", f.item}, {"error", f.error}});
    o["failedItems"] = std::move(failed);
  }
  out = std::move(o);
}

void tag_invoke(bj::value_from_tag, bj::value& out, const DetectedContextInfo& i) {
  out = bj::object{{"contextName", i.contextName}, {"clusterName", i.clusterName},
                   {"server", i.server},           {"user", i.user},
                   {"provider", i.provider},       {"authType", i.authType},
                   {"filePath", i.filePath},       {"fileName", i.fileName},
                   {"isImported", i.isImported}};
}

void tag_invoke(bj::value_from_tag, bj::value& out, const DetectSystemConfigsResult& r) {
  bj::object o;
  o["discoveredFiles"] = strings_or_null(r.discoveredFiles);
  // Follows the same rule as strings_or_null(): no contexts means null, so readers must accept
  // both null and an array.
  if (r.contexts.empty()) {
    o["contexts"] = nullptr;
  } else {
    bj::array a;
    a.reserve(r.contexts.size());
    // Uses the DetectedContextInfo overload above for each element.
    for (const auto& c : r.contexts) a.push_back(bj::value_from(c));
    o["contexts"] = std::move(a);
  }
  out = std::move(o);
}

}  // namespace lumavane::cluster
