#pragma once
// Params and results of the kubeconfig imports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::cluster {

struct ImportKubeconfigFileItem {
  std::string rawYaml;
  std::string filePath;
  std::string name;

  template <class V>
  static void members(V& v, ImportKubeconfigFileItem& i) {
    v("rawYaml", i.rawYaml);
    v("filePath", i.filePath);
    v("name", i.name);
  }
};

struct ImportKubeconfigParams {
  std::string rawYaml;
  std::string filePath;  // a file, or a folder of kubeconfig files
  std::string name;      // base of the store file's name (single import)
  std::vector<ImportKubeconfigFileItem> files;

  template <class V>
  static void members(V& v, ImportKubeconfigParams& p) {
    v("rawYaml", p.rawYaml);
    v("filePath", p.filePath);
    v("name", p.name);
    v("files", p.files);
  }
};

struct ImportDetectedContextItem {
  std::string contextName;
  std::string filePath;
  std::string overrideServer;
  std::optional<bool> insecure;

  template <class V>
  static void members(V& v, ImportDetectedContextItem& i) {
    v("contextName", i.contextName);
    v("filePath", i.filePath);
    v("overrideServer", i.overrideServer);
    v("insecure", i.insecure);
  }
};

struct ImportDetectedContextsParams {
  std::vector<ImportDetectedContextItem> contexts;

  template <class V>
  static void members(V& v, ImportDetectedContextsParams& p) {
    v("contexts", p.contexts);
  }
};

// An item that was read but could not be written to the store.
struct FailedImportItem {
  std::string item;   // the context name or the item's source
  std::string error;  // why
};

struct ImportKubeconfigResult {
  bool success = true;
  std::vector<std::string> importedContexts;  // names as written in the store files
  std::string activeContext;                  // the merged name made current ("" when none)
  std::string savedPath;                      // the last store file written
  std::int64_t totalContexts = 0;
  // Left out of the JSON when empty.
  std::vector<FailedImportItem> failedItems;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const ImportKubeconfigResult& r);

}  // namespace lumavane::cluster
