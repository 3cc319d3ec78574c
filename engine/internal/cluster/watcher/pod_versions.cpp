#include "cluster/watcher/pod_versions.hpp"

namespace lumavane::cluster::watcher {

void PodVersions::listed(const std::string& context, std::vector<Row> rows, std::string list_version) {
  Held table;
  table.versions.reserve(rows.size());
  for (auto& [key, version] : rows) table.versions[std::move(key)] = std::move(version);
  table.list_version = std::move(list_version);
  std::lock_guard lock(mu_);
  auto& held = held_[context];
  table.lists = held.lists + 1;
  // The old table is freed after the lock is let go, with `table`.
  std::swap(held, table);
}

bool PodVersions::adopt(const std::string& context, std::vector<Row> rows, std::string list_version) {
  Held table;
  table.versions.reserve(rows.size());
  for (auto& [key, version] : rows) table.versions[std::move(key)] = std::move(version);
  table.list_version = std::move(list_version);
  std::lock_guard lock(mu_);
  auto [at, inserted] = held_.try_emplace(context);
  if (!inserted) return false;
  std::swap(at->second, table);
  return true;
}

std::uint64_t PodVersions::lists(const std::string& context) {
  std::lock_guard lock(mu_);
  auto table = held_.find(context);
  return table == held_.end() ? 0 : table->second.lists;
}

std::optional<std::string> PodVersions::list_version(const std::string& context) {
  std::lock_guard lock(mu_);
  auto table = held_.find(context);
  if (table == held_.end()) return std::nullopt;
  return table->second.list_version;
}

bool PodVersions::admit(const std::string& context, std::string_view type, const std::string& key,
                        const std::string& version, bool replayed) {
  std::lock_guard lock(mu_);
  const bool sent = admit_locked(context, type, key, version, replayed);
  if (sent) ++sent_[context];
  return sent;
}

bool PodVersions::admit_locked(const std::string& context, std::string_view type, const std::string& key,
                               const std::string& version, bool replayed) {
  auto table = held_.find(context);
  if (type == "DELETED") {
    if (table != held_.end()) table->second.versions.erase(key);
    return true;
  }
  if (table == held_.end()) return !replayed;
  auto [at, inserted] = table->second.versions.try_emplace(key, version);
  // Without a version nothing can be told unchanged.
  if (!inserted && !version.empty() && at->second == version) return false;
  at->second = version;
  return true;
}

std::uint64_t PodVersions::sent(const std::string& context) {
  std::lock_guard lock(mu_);
  auto it = sent_.find(context);
  return it == sent_.end() ? 0 : it->second;
}

void PodVersions::forget(const std::string& context) {
  std::lock_guard lock(mu_);
  held_.erase(context);
}

}  // namespace lumavane::cluster::watcher
