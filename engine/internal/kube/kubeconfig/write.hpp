#pragma once
// Writing kubeconfig files in the published format (YAML, keys sorted).

#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::kube::kubeconfig {

// The file text. A loaded configuration keeps every member as read except
// those the caller changed; list items keep their order, new names follow
// in name order. A configuration built in memory is written in full
// (apiVersion, kind, preferences, clusters, contexts, current-context, users).
std::string to_yaml(const Config& config);

// Writes the file readable and writable by its owner only (0600): the text
// goes to a hidden temporary file in the same directory, which then replaces
// `path`, so readers never see a half-written file.
Status write_file(const Config& config, const std::string& path);

// True for the name of such a temporary file, which a write that was cut
// short (the engine killed) leaves behind.
bool is_write_leftover(std::string_view file_name);

// Removes the temporary file at `path` unless a write still holds it (a
// write locks its temporary file until the rename, and a killed one lets go
// of it). True when it was removed.
bool remove_abandoned_write(const std::string& path);

}  // namespace lumavane::kube::kubeconfig
