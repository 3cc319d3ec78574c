#pragma once

#include <cstddef>
#include <utility>

#include <boost/json/value.hpp>

namespace lumavane::ipc::testing {

// An array nested `depth` deep: [[[...]]], for the depth limits of the wire.
inline boost::json::value nested_array(std::size_t depth) {
  boost::json::value v = boost::json::array();
  for (std::size_t i = 1; i < depth; ++i) v = boost::json::array{std::move(v)};
  return v;
}

}  // namespace lumavane::ipc::testing
