#pragma once
// The GitOps scan's desired side: every manifest below a folder. The walk
// reads only regular files inside the folder, never enters a symbolic link,
// follows a linked file only when it resolves inside the folder, and caps
// what it reads, so a FIFO, a device, a link loop or a huge "*.yaml" cannot
// hang the engine or exhaust its memory. What it skips or cannot read is an
// issue, never a failure of the load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "application/gitops/ports.hpp"

namespace lumavane::filesystem {

struct ManifestLimits {
  // A larger file is skipped unread.
  std::uintmax_t max_file_bytes = 8u << 20;
  // Once the files read add up to this, the rest are skipped.
  std::uintmax_t max_total_bytes = 256u << 20;
};

class ManifestSource : public application::gitops::ManifestSource {
 public:
  explicit ManifestSource(ManifestLimits limits = {}) : limits_(limits) {}
  // Depth first, each directory's entries in byte order of their names;
  // "node_modules" and directories whose name begins with "." are not
  // entered (the root always is).
  Result<application::gitops::LoadedManifests> Load(CallContext ctx, const std::string& root) override;

 private:
  ManifestLimits limits_;
};

std::shared_ptr<ManifestSource> NewManifestSource(ManifestLimits limits = {});

// The reading rules, over names and texts.
namespace manifest_rules {

bool shouldSkipDirectory(std::string_view name);
// ".yaml" or ".yml" in any letter case.
bool isManifestFile(std::string_view name);

// The manifests and issues of one file's text, `path` naming the file. Fails
// with the call's error once it ends, also in the middle of a document.
Status loadText(const CallContext& ctx, std::string_view text, const std::string& path,
                application::gitops::LoadedManifests& out);

// The map items of a list (a kind ending in "List" with an array of items:
// List, ConfigMapList, RoleList...), lists among them expanded in turn, or
// the object itself; each through manifestFromObject. Stops taking items
// once the call ends.
std::vector<domain::gitops::Manifest> manifestsFromObject(const CallContext& ctx, boost::json::object object,
                                                          const std::string& path);

// None for an object without apiVersion, kind, metadata map or name.
std::optional<domain::gitops::Manifest> manifestFromObject(boost::json::object object, const std::string& path);

}  // namespace manifest_rules

}  // namespace lumavane::filesystem
