#pragma once
// The rows a page holds for one watch, built only from the engine's
// "resources.changed" notifications, and the same rows read by the kind's
// list method, for the live watch tests.

#include <map>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "testing/notification_session.hpp"

namespace lumavane::live_it {

namespace bj = boost::json;

// Rows keyed as the watch keys them, without "age" (a text of the time it
// was built at, which two reads a second apart differ in).
using Rows = std::map<std::string, std::string>;

inline std::string row_text(bj::value row) {
  if (auto* o = row.if_object()) o->erase("age");
  return bj::serialize(row);
}

inline std::string key_of(const bj::value& row) {
  const auto* o = row.if_object();
  if (!o) return "";
  std::string ns;
  if (const auto* n = o->if_contains("namespace"); n && n->is_string()) ns = std::string(n->get_string());
  const auto name = std::string(o->at("name").as_string());
  return ns.empty() ? name : ns + "/" + name;
}

// Whether notification `p` is about watch `watchId`; one of another shape is not.
inline bool names_watch(const bj::value& p, const std::string& watchId) {
  return engine::testing::text_is(engine::testing::member(p, "watchId"), watchId);
}

// Whether `p` is a "resources.changed" of `watchId` that replaces its rows.
inline bool reset_of(const bj::value& p, const std::string& watchId) {
  return names_watch(p, watchId) && engine::testing::member(p, "reset") == true;
}

// Applies every "resources.changed" of `watchId` in order: a reset replaces
// the rows, a change adds, replaces or removes one.
inline Rows watched_rows(const std::vector<engine::testing::Notification>& all, const std::string& watchId) {
  Rows rows;
  for (const auto& n : all) {
    if (n.method != "resources.changed" || !names_watch(n.params, watchId)) continue;
    if (n.params.at("reset").as_bool()) rows.clear();
    for (const auto& c : n.params.at("changes").as_array()) {
      const auto key = std::string(c.at("key").as_string());
      if (c.at("type") == "DELETED") {
        rows.erase(key);
      } else {
        rows[key] = row_text(c.at("row"));
      }
    }
  }
  return rows;
}

// The `items` of a list reply, those `keep` takes, keyed as above.
template <class Keep>
Rows listed_rows(const bj::object& reply, Keep keep) {
  Rows rows;
  const auto* result = reply.if_contains("result");
  if (!result) return rows;
  for (const auto& item : result->at("items").as_array()) {
    if (keep(item)) rows[key_of(item)] = row_text(item);
  }
  return rows;
}

}  // namespace lumavane::live_it
