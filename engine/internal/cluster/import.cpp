// Importing kubeconfig text, files and folders as new store files.

#include <chrono>
#include <filesystem>
#include <mutex>

#include "cluster/absolute_paths.hpp"
#include "cluster/data_dir.hpp"
#include "cluster/manager.hpp"
#include "cluster/names.hpp"
#include "cluster/store_files.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

namespace {

// One part of the store file names. Imports within the same second get the same value, so
// unused_store_path still has to settle the name.
std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> context_names(const kubeconfig::Config& config) {
  std::vector<std::string> names;
  for (const auto& [name, context] : config.contexts) names.push_back(name);
  return names;
}

// The kubeconfig files of a folder, as batch items after the given ones.
// Nothing when `path` is no folder that can be listed.
std::vector<ImportKubeconfigFileItem> folder_items(const std::string& path) {
  std::vector<ImportKubeconfigFileItem> items;
  std::error_code ec;
  // With an error_code, is_directory returns false for a path it cannot look at instead of
  // throwing.
  if (trim(path).empty() || !fs::is_directory(path, ec)) return items;
  auto files = list_store_files(path, false);
  if (!files) return items;
  for (const auto& file : *files) {
    auto config = kubeconfig::load_file(file);
    // A folder may well hold other files. They are passed over without an entry in failedItems,
    // unlike items the caller listed.
    if (!config || config->contexts.empty()) continue;
    // The text stays empty so that read_item goes to the file. For /tmp/k/dev.yaml the name is
    // dev.yaml, which serves as the label in messages and as input for the store file's name.
    items.push_back({"", file, fs::path(file).filename().string()});
  }
  return items;
}

// A batch item read: the text when it has one, else its file.
Result<kubeconfig::Config> read_item(const ImportKubeconfigFileItem& item) {
  Result<kubeconfig::Config> config = Error("the item holds neither text nor a file path");
  // trim only decides whether there is text; the parser gets it unchanged, as leading spaces count
  // in YAML.
  if (!trim(item.rawYaml).empty()) {
    config = kubeconfig::parse(item.rawYaml);
  } else if (!trim(item.filePath).empty()) {
    config = load_kubeconfig_file(item.filePath);
  }
  // ImportKubeconfig relies on this when it takes the first context name of a config that was
  // read.
  if (config && config->contexts.empty()) return Error("kubeconfig contains no valid contexts");
  return config;
}

}  // namespace

Status Manager::refuse_import_in_single_file_mode() const {
  // configPath_ never changes after construction.
  if (configPath_.empty()) return {};
  return Error("the engine runs on the one kubeconfig file '" + configPath_ +
               "' (--kubeconfig): an imported context could not be used; nothing was imported");
}

Result<ImportKubeconfigResult> Manager::ImportKubeconfig(const ImportKubeconfigParams& params) {
  if (auto refused = refuse_import_in_single_file_mode(); !refused) return std::move(refused).error();
  auto items = params.files;
  // A filePath that is a plain file adds nothing here and is left to the single import below.
  for (auto& item : folder_items(params.filePath)) items.push_back(std::move(item));

  auto dir = getLumavaneDir();
  if (!dir) return Error::wrap(dir.error(), "cannot resolve Lumavane data directory");
  const auto seconds = unix_seconds();
  ImportKubeconfigResult result;

  if (!items.empty()) {
    struct Ready {
      // The position in items, kept because items that failed to read leave gaps in ready.
      std::size_t index;
      std::string source;
      kubeconfig::Config config;
    };
    std::vector<Ready> ready;
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string source = !items[i].name.empty() ? items[i].name : items[i].filePath;
      if (source.empty()) source = "item " + std::to_string(i);
      auto config = read_item(items[i]);
      if (!config) {
        // Skipped, and said so: the others still import.
        result.failedItems.push_back({std::move(source), config.error().text()});
        continue;
      }
      // A relative path would point elsewhere once the config lies in the store folder.
      make_paths_absolute(*config);
      ready.push_back({i, std::move(source), std::move(*config)});
    }
    std::string first_file, first_context;
    {
      // Reading and parsing are done before the lock is taken. It covers both the choice of an
      // unused path and the write, or two imports could settle on the same path.
      std::lock_guard store(store_mu_);
      for (const auto& r : ready) {
        // Items of one batch share the seconds, so the index tells them apart: item 2 at
        // 1700000000 ends in _1700000000_2.
        auto stem = file_name_base(items[r.index].name, r.config.current_context) + "_" + std::to_string(seconds) +
                    "_" + std::to_string(r.index);
        auto path = unused_store_path(*dir, stem);
        if (auto written = write_store_file(r.config, path); !written) {
          result.failedItems.push_back({r.source, written.error().text()});
          continue;
        }
        auto names = context_names(r.config);
        // This is the first item written, not the first given: if item 0 fails, item 1 takes its
        // place.
        if (first_file.empty()) {
          first_file = path;
          first_context = names.front();
        }
        result.importedContexts.insert(result.importedContexts.end(), names.begin(), names.end());
        result.savedPath = path;
      }
    }
    // No path means that nothing was stored. Failures of a and b are joined as ": a: why; b: why".
    if (result.savedPath.empty()) {
      std::string why;
      for (const auto& f : result.failedItems) why += (why.empty() ? ": " : "; ") + f.item + ": " + f.error;
      return Error("no valid kubeconfig files found among provided items" + why);
    }
    (void)ReloadConfig();
    // This comes after the reload because the lookup needs the new file in the merged config.
    result.activeContext = merged_name(first_file, first_context).value_or(first_context);
    (void)SwitchContext(result.activeContext);
    result.totalContexts = context_count();
    return result;
  }

  Result<kubeconfig::Config> config = Error("no kubeconfig");
  // Text wins when both text and a path are given.
  if (!trim(params.rawYaml).empty()) {
    config = kubeconfig::parse(params.rawYaml);
    if (!config) return Error::wrap(config.error(), "invalid kubeconfig YAML format");
  } else if (trim(params.filePath).empty()) {
    return Error("either rawYaml, filePath, or files array must be provided");
  } else {
    config = load_kubeconfig_file(params.filePath);
    if (!config) return Error::wrap(config.error(), "failed to read kubeconfig file '" + params.filePath + "'");
  }
  if (config->contexts.empty()) return Error("kubeconfig contains no valid contexts");
  make_paths_absolute(*config);

  std::string path;
  {
    std::lock_guard store(store_mu_);
    path =
        unused_store_path(*dir, file_name_base(params.name, config->current_context) + "_" + std::to_string(seconds));
    if (auto written = write_store_file(*config, path); !written) {
      return Error::wrap(written.error(), "failed to write kubeconfig to " + path);
    }
  }
  (void)ReloadConfig();

  result.importedContexts = context_names(*config);
  // front() is valid because a config without contexts was turned away above.
  std::string active = !config->current_context.empty() ? config->current_context : result.importedContexts.front();
  // A clash may have stored the context under a tagged name; that is the
  // one this import made.
  result.activeContext = merged_name(path, active).value_or(active);
  (void)SwitchContext(result.activeContext);
  result.savedPath = path;
  result.totalContexts = context_count();
  return result;
}

}  // namespace lumavane::cluster
