#pragma once
// {"items": [...], "totalCount": n} of the workload lists whose items are
// never null.

#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "json/encode.hpp"

namespace lumavane::cluster::rows {

template <class Row>
boost::json::value list_value(const std::vector<Row>& rows) {
  boost::json::array items;
  items.reserve(rows.size());
  for (const auto& row : rows) items.push_back(json::encode(row));
  boost::json::object o;
  o["items"] = std::move(items);
  o["totalCount"] = rows.size();
  return o;
}

}  // namespace lumavane::cluster::rows
