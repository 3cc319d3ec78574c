/*
 * Turns watch events and whole lists into the changes a page must apply, by comparing them with a
 * map from key to version and row. An event touches one entry, while a list swaps the whole map.
 * Both compare versions for equality only, so a lower version counts as a change too, and both
 * keep the byte total in step with the map.
 */
#include "cluster/live/row_set.hpp"

#include <algorithm>

namespace lumavane::cluster::live {

std::string row_key(std::string_view ns, std::string_view name) {
  if (ns.empty()) return std::string(name);
  std::string key;
  key.reserve(ns.size() + 1 + name.size());
  key.append(ns).append("/").append(name);
  return key;
}

void RowSet::add_bytes(const std::string& key, const Held& h, bool add) {
  const auto n = key.size() + h.version.size() + h.row.size();
  bytes_ = add ? bytes_ + n : bytes_ - n;
}

std::vector<RowChange> RowSet::apply(std::string_view type, std::string key, std::string version, std::string row) {
  std::vector<RowChange> out;
  auto it = held_.find(key);
  if (type == "DELETED") {
    if (it == held_.end()) return out;
    add_bytes(it->first, it->second, false);
    held_.erase(it);
    // The row sent is the event's own, not the held one; replace() has no event to take it from
    // and sends the held row.
    out.push_back({"DELETED", std::move(key), std::move(row)});
    return out;
  }
  // Every type but "DELETED" comes here: whether the key is held decides between "ADDED" and
  // "MODIFIED".
  if (it != held_.end()) {
    if (it->second.version == version) return out;
    // The old sizes must be subtracted before the assignment overwrites them.
    add_bytes(it->first, it->second, false);
    it->second = Held{std::move(version), row};
    add_bytes(it->first, it->second, true);
    out.push_back({"MODIFIED", std::move(key), std::move(row)});
    return out;
  }
  auto [added, fresh] = held_.emplace(key, Held{std::move(version), row});
  add_bytes(added->first, added->second, true);
  out.push_back({"ADDED", std::move(key), std::move(row)});
  return out;
}

std::vector<RowChange> RowSet::replace(std::vector<ListedRow> listed) {
  std::vector<RowChange> out;
  std::unordered_map<std::string, Held> next;
  next.reserve(listed.size());
  for (auto& l : listed) {
    auto it = held_.find(l.key);
    if (it == held_.end()) {
      out.push_back({"ADDED", l.key, l.row});
    } else if (it->second.version != l.version) {
      out.push_back({"MODIFIED", l.key, l.row});
    }
    next.insert_or_assign(std::move(l.key), Held{std::move(l.version), std::move(l.row)});
  }
  for (auto& [key, held] : held_) {
    // The row can be moved out, as held_ is replaced below.
    if (!next.contains(key)) out.push_back({"DELETED", key, std::move(held.row)});
  }
  held_ = std::move(next);
  bytes_ = 0;
  for (const auto& [key, held] : held_) add_bytes(key, held, true);
  return out;
}

std::vector<RowChange> RowSet::snapshot() const {
  std::vector<RowChange> out;
  out.reserve(held_.size());
  for (const auto& [key, held] : held_) out.push_back({"ADDED", key, held.row});
  // The map's iteration order is unspecified.
  std::sort(out.begin(), out.end(), [](const RowChange& a, const RowChange& b) { return a.key < b.key; });
  return out;
}

}  // namespace lumavane::cluster::live
