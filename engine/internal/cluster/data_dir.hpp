#pragma once
// The engine's kubeconfig store: the directory `.lumavane/clusters` in the
// user's home directory, and which of its entries are store files.

#include <filesystem>
#include <string>
#include <vector>

#include "errors/result.hpp"

namespace lumavane::cluster {

// The store directory, created (with missing parents, mode 0700) on every
// call. Fails when HOME is unset or the directory cannot be made.
Result<std::string> getLumavaneDir();

// Store files of `dir` in name order: entries that are not directories and
// whose names do not begin with "."; with `readable_only`, entries whose
// status cannot be read (a dangling link) are left out too. Fails when the
// directory cannot be listed.
Result<std::vector<std::string>> list_store_files(const std::string& dir, bool readable_only);

// Removes the temporary files that interrupted store writes left in `dir`:
// those of the store's own temporary names that no running write holds.
void remove_write_leftovers(const std::string& dir);

// The kubeconfig files to merge: `configPath` alone when it is set, otherwise
// the data directory's readable store files (none when it cannot be listed).
std::vector<std::string> discoverConfigFiles(const std::string& configPath);

// True when `path` lies inside `dir` (compared by path elements).
bool is_inside(const std::string& path, const std::string& dir);

}  // namespace lumavane::cluster
