#include "json/same.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lumavane::json {

namespace bj = boost::json;

bool number_value(const bj::value& v, double& out) {
  switch (v.kind()) {
    case bj::kind::int64:
      out = static_cast<double>(v.get_int64());
      return true;
    case bj::kind::uint64:
      out = static_cast<double>(v.get_uint64());
      return true;
    case bj::kind::double_:
      out = v.get_double();
      return true;
    default:
      return false;
  }
}

bool same(const bj::value& a, const bj::value& b) {
  double x = 0, y = 0;
  if (number_value(a, x)) return number_value(b, y) && x == y;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case bj::kind::object: {
      const auto& ao = a.get_object();
      const auto& bo = b.get_object();
      if (ao.size() != bo.size()) return false;
      for (const auto& entry : ao) {
        const auto* other = bo.if_contains(entry.key());
        if (!other || !same(entry.value(), *other)) return false;
      }
      return true;
    }
    case bj::kind::array: {
      const auto& aa = a.get_array();
      const auto& ba = b.get_array();
      if (aa.size() != ba.size()) return false;
      for (std::size_t i = 0; i < aa.size(); ++i) {
        if (!same(aa[i], ba[i])) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace lumavane::json
