#pragma once
// The rows a watch holds, one per object, as the page holds them: each
// watch event or fresh list becomes the changes the page must apply, and
// nothing for an object already held at that version. Sans-io.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumavane::cluster::live {

struct RowChange {
  std::string type;  // "ADDED", "MODIFIED" or "DELETED"
  std::string key;   // "namespace/name", or "name" for a cluster-scoped object
  std::string row;   // the row as JSON text; for "DELETED" its last state
};

struct ListedRow {
  std::string key;
  std::string version;
  std::string row;
};

// "namespace/name", or the name alone without a namespace.
std::string row_key(std::string_view ns, std::string_view name);

class RowSet {
 public:
  // One watch event ("ADDED", "MODIFIED" or "DELETED"); nothing when it
  // changes nothing the page holds.
  std::vector<RowChange> apply(std::string_view type, std::string key, std::string version, std::string row);
  // A fresh list replaces every row: the objects it lacks are deleted, the
  // new ones added, those at another version modified.
  std::vector<RowChange> replace(std::vector<ListedRow> listed);
  // Every row as "ADDED", in key order.
  std::vector<RowChange> snapshot() const;

  std::size_t size() const { return held_.size(); }
  // The bytes of keys, versions and rows held.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Held {
    std::string version;
    std::string row;
  };
  void add_bytes(const std::string& key, const Held& h, bool add);
  std::unordered_map<std::string, Held> held_;
  std::size_t bytes_ = 0;
};

}  // namespace lumavane::cluster::live
