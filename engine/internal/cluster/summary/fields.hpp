#pragma once
// Reading members of Kubernetes objects held as JSON values. A member that is
// missing or of another JSON type reads as its empty value, as the API
// client's typed structs would leave it, so summary code never fails on an
// odd object.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::summary {

namespace bj = boost::json;

// The member at `path` below `v`, or null.
const bj::value* field(const bj::value& v, std::initializer_list<std::string_view> path);

const bj::object* object_at(const bj::value& v, std::initializer_list<std::string_view> path);
const bj::array* array_at(const bj::value& v, std::initializer_list<std::string_view> path);
std::string string_at(const bj::value& v, std::initializer_list<std::string_view> path);
// Integers (also integral doubles); 0 when missing.
std::int64_t int_at(const bj::value& v, std::initializer_list<std::string_view> path);
std::optional<std::int64_t> optional_int_at(const bj::value& v, std::initializer_list<std::string_view> path);
bool bool_at(const bj::value& v, std::initializer_list<std::string_view> path);
bool present(const bj::value& v, std::initializer_list<std::string_view> path);
// A time member; none when missing, null or unreadable.
std::optional<kube::TimePoint> time_at(const bj::value& v, std::initializer_list<std::string_view> path);

// The items of a list answer ({"items": [...]}); an empty array when absent.
const bj::array& items_of(const bj::value* list);

// A quantity text in whole millicores / whole units (a fraction counts as one
// more); 0 when missing or unreadable.
std::int64_t milli_quantity(const bj::value* quantity);
std::int64_t unit_quantity(const bj::value* quantity);

}  // namespace lumavane::cluster::summary
