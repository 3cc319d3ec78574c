#pragma once
// Equality of JSON data as the data it stands for: a number equals another
// of the same value whatever width holds it (3, 3u and 3.0), objects are
// equal key by key whatever their order, arrays element by element.

#include <boost/json/value.hpp>

namespace lumavane::json {

bool same(const boost::json::value& a, const boost::json::value& b);

// The value of a number as a double; false for any other kind.
bool number_value(const boost::json::value& v, double& out);

}  // namespace lumavane::json
