/*
 * Reads members out of JSON values without throwing on a wrong shape. Every path reader goes
 * through field, which walks one name at a time, and then checks the type of what it found.
 * Pointers and references returned here point into the caller's value and must not outlive it,
 * while strings, numbers and times are copies.
 */
#include "cluster/summary/fields.hpp"

#include <cmath>
#include <limits>

#include "kube/util/quantity.hpp"

namespace lumavane::cluster::summary {

namespace {

// One static array serves every absent list, so items_of can return a reference that stays valid.
const bj::array& empty_array() {
  static const bj::array empty;
  return empty;
}

}  // namespace

// An empty path gives v itself. A member holding JSON null is found and returned as a non-null
// pointer, which is why present also tests is_null.
const bj::value* field(const bj::value& v, std::initializer_list<std::string_view> path) {
  const bj::value* at = &v;
  for (auto name : path) {
    const auto* obj = at->if_object();
    if (!obj) return nullptr;
    at = obj->if_contains(name);
    if (!at) return nullptr;
  }
  return at;
}

const bj::object* object_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  return f ? f->if_object() : nullptr;
}

const bj::array* array_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  return f ? f->if_array() : nullptr;
}

std::string string_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  const auto* s = f ? f->if_string() : nullptr;
  return s ? std::string(*s) : std::string();
}

std::optional<std::int64_t> optional_int_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  if (!f) return std::nullopt;
  if (const auto* i = f->if_int64()) return *i;
  if (const auto* u = f->if_uint64()) {
    // An unsigned value beyond the signed range is held at the maximum, since a plain cast would
    // not keep its value.
    return *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(*u);
  }
  // 3.0 reads as 3, while 3.5 reads as none. The 9e18 bound keeps the cast inside the int64 range,
  // which ends near 9.22e18.
  if (const auto* d = f->if_double(); d && std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e18) {
    return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::int64_t int_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  return optional_int_at(v, path).value_or(0);
}

bool bool_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  const auto* b = f ? f->if_bool() : nullptr;
  return b && *b;
}

bool present(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  return f && !f->is_null();
}

std::optional<kube::TimePoint> time_at(const bj::value& v, std::initializer_list<std::string_view> path) {
  const auto* f = field(v, path);
  const auto* s = f ? f->if_string() : nullptr;
  if (!s || s->empty()) return std::nullopt;
  auto t = kube::parse_rfc3339(*s);
  if (!t) return std::nullopt;
  return *t;
}

const bj::array& items_of(const bj::value* list) {
  if (!list) return empty_array();
  const auto* items = array_at(*list, {"items"});
  return items ? *items : empty_array();
}

// Only a JSON string is read as a quantity; a bare JSON number gives 0.
std::int64_t milli_quantity(const bj::value* quantity) {
  const auto* s = quantity ? quantity->if_string() : nullptr;
  if (!s) return 0;
  auto q = kube::Quantity::parse(*s);
  return q ? q->milli_value() : 0;
}

std::int64_t unit_quantity(const bj::value* quantity) {
  const auto* s = quantity ? quantity->if_string() : nullptr;
  if (!s) return 0;
  auto q = kube::Quantity::parse(*s);
  return q ? q->value() : 0;
}

}  // namespace lumavane::cluster::summary
