// Removing one context from the store, and clearing the store.

#include <filesystem>
#include <mutex>

#include "cluster/data_dir.hpp"
#include "cluster/manager.hpp"
#include "cluster/names.hpp"
#include "cluster/store_files.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {

namespace fs = std::filesystem;

namespace {

Error not_found(const std::string& name) { return Error("context '" + name + "' not found"); }

// Writes `config` back to `path`, or removes the file when no context is left.
Status store_or_remove(const kubeconfig::Config& config, const std::string& path) {
  if (!config.contexts.empty()) {
    if (auto written = write_store_file(config, path); !written) {
      return Error::wrap(written.error(), "failed to write kubeconfig '" + path + "'");
    }
    return {};
  }
  if (auto removed = remove_store_file(path); !removed) {
    return Error::wrap(removed.error(), "failed to remove kubeconfig '" + path + "'");
  }
  return {};
}

}  // namespace

Status Manager::DeleteContext(const std::string& requested) {
  const std::string name = trim(requested);
  auto dir = getLumavaneDir();
  if (!dir) return dir.error();

  int removed = 0;
  // The exact merged name first: the file entries it came from, and only those.
  if (auto sources = store_sources(name, *dir); !sources.empty()) {
    std::lock_guard store(store_mu_);
    for (const auto& source : sources) {
      auto config = kubeconfig::load_file(source.file);
      if (!config || config->contexts.erase(source.name) == 0) continue;
      if (auto st = store_or_remove(*config, source.file); !st) return st;
      ++removed;
    }
  }

  // Otherwise every store context whose name matches without regard to case.
  if (removed == 0) {
    std::lock_guard store(store_mu_);
    auto files = list_store_files(*dir, false);
    if (!files) {
      std::error_code ec;
      if (!fs::exists(*dir, ec)) return not_found(name);
      return files.error();
    }
    for (const auto& path : *files) {
      auto config = kubeconfig::load_file(path);
      if (!config) continue;
      int here = 0;
      for (auto it = config->contexts.begin(); it != config->contexts.end();) {
        if (equal_fold(it->first, name)) {
          it = config->contexts.erase(it);
          ++here;
        } else {
          ++it;
        }
      }
      if (here == 0) continue;
      if (auto st = store_or_remove(*config, path); !st) return st;
      removed += here;
    }
  }

  if (removed == 0) return not_found(name);
  return ReloadConfig();
}

Status Manager::ClearAllContexts() {
  auto dir = getLumavaneDir();
  if (!dir) return dir.error();
  {
    std::lock_guard store(store_mu_);
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return Error::wrap(Error::from_code(ec), "open " + *dir);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      // Hidden files too: left-over temporary files go with the rest.
      if (!fs::is_directory(it->symlink_status(type_ec))) entries.push_back(it->path());
    }
    if (ec && ec != std::errc::no_such_file_or_directory) return Error::wrap(Error::from_code(ec), "read " + *dir);
    for (const auto& entry : entries) {
      if (auto st = remove_store_file(entry.string()); !st) {
        return Error::wrap(st.error(), "failed to remove '" + entry.filename().string() + "'");
      }
    }
  }
  // Numbered after the files are gone: a reload that read them before is
  // older and cannot bring them back.
  const auto change = begin_change();
  std::unique_lock lock(mu_);
  if (!admit_change(change)) return {};
  rawConfig_ = MergedConfig{};
  currentContext_.clear();
  drop_clients();
  return {};
}

}  // namespace lumavane::cluster
