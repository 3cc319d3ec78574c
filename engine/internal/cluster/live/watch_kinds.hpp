#pragma once
// The kinds a list screen can follow with a watch, one table entry each:
// where the kind lives, and the row its list method gives for one object
// (the list's own encoder), so that a watched row equals a listed one.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::live {

using RowFn = boost::json::value (*)(const boost::json::value& object, kube::TimePoint now);

// A second kind of the same scope whose object of the same namespace and
// name goes into a kind's row (a service's row counts its Endpoints'
// addresses): the watch follows both and makes the row again when either
// object changes.
struct WatchJoin {
  std::string_view group;
  std::array<std::string_view, 2> versions;
  std::string_view resource;
  // What an object of the joined kind gives the row, as text; a change of
  // the object that leaves it equal changes no row.
  std::string (*part)(const boost::json::value& other);
  // The kind's own row with the part ("" when there is no such object);
  // `read` false when the joined kind may not be listed here, as its list
  // method then writes the row.
  boost::json::value (*row)(boost::json::value own, std::string_view part, bool read);
};

struct WatchKind {
  std::string_view name;  // the wire name: "configmaps"
  std::string_view group;
  // Versions the kind may be served under, newest first; "" ends the list.
  std::array<std::string_view, 2> versions;
  std::string_view resource;
  bool cluster_scoped = false;
  RowFn row = nullptr;
  // The group, version and resource come with the subscription (custom
  // resources); the table holds none.
  bool custom = false;
  const WatchJoin* join = nullptr;
};

// Every kind, in no particular order.
std::span<const WatchKind> watch_kinds();
// The entry named exactly `name`, or null.
const WatchKind* find_watch_kind(std::string_view name);

}  // namespace lumavane::cluster::live
