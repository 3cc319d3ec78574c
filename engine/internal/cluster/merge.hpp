#pragma once
// The merge of the store's kubeconfig files into one configuration. Pure: the
// files come in already loaded.
//
// Contexts of several files that share a name stay one context when their
// servers agree (the later file's entries win), and are both kept when they
// differ: the later one becomes "name (tag)" with its cluster and user
// entries renamed "name-tag". A cluster or user entry whose name is already
// taken by a different entry is renamed the same way, so that no context
// ends up using another file's cluster or credentials.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kube/kubeconfig/config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

struct StoreFile {
  std::string path;
  kubeconfig::Config config;
};

// One file entry that went into a merged context.
struct EntrySource {
  std::string file;
  std::string name;  // the context's name in that file
  bool operator==(const EntrySource&) const = default;
};

struct MergedConfig {
  kubeconfig::Config config;
  // Per merged context: every file entry stored under its name, in merge
  // order; the last one is in force, earlier ones were replaced by it.
  std::map<std::string, std::vector<EntrySource>> sources;

  // The merged name of the context `name` of `file`, when it is in force.
  std::optional<std::string> merged_name(std::string_view file, std::string_view name) const;
  // The file the merged context `name` in force was read from; "" for none.
  std::string source_file(const std::string& name) const;
};

// The file's base name without its extension; when that splits at "_" into
// more than two parts, the first part.
std::string merge_tag(std::string_view path);

MergedConfig merge_store_files(const std::vector<StoreFile>& files);

}  // namespace lumavane::cluster
