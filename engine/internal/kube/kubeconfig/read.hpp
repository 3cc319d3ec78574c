#pragma once
// Reading kubeconfig files, in YAML or JSON.

#include <cstddef>
#include <string>
#include <string_view>

#include "errors/result.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::kube::kubeconfig {

// The largest kubeconfig read, as text or file: far above any real one (a
// thousand contexts with embedded certificates fit), and small enough that
// reading it cannot exhaust the engine.
inline constexpr std::size_t max_kubeconfig_bytes = 8 * 1024 * 1024;
// The most contexts one kubeconfig may hold.
inline constexpr std::size_t max_kubeconfig_contexts = 10'000;

// Parses kubeconfig text; entries take `origin` as the file they came from.
// An empty text gives an empty configuration. Fails on a syntax error, a
// member of the wrong type, a duplicate name in a list, a document that
// declares another kind or version, or one past the limits above. Error
// texts never hold member values.
Result<Config> parse(std::string_view text, const std::string& origin = {});

// Reads and parses one file; its path becomes the origin of every entry.
// Only a regular file is read (symbolic links followed): a pipe, device,
// socket or directory is refused without waiting on it.
Result<Config> load_file(const std::string& path);

}  // namespace lumavane::kube::kubeconfig
