#pragma once
// Encoding plain records to JSON through the same member list that decodes
// them (see decode.hpp): members are written in the order the list names
// them, and a member tagged `omit_empty` is left out when it is empty (an
// empty text, list or map, false, or an unset optional).
//
//   template <class V> static void members(V& v, Row& r) {
//     v("name", r.name);
//     v("labels", r.labels, json::omit_empty);
//   }
//
// A member tagged `null_empty` is written as null when it is empty. An unset
// optional without a tag is written as null. A type with its own
// tag_invoke(value_from_tag) overload is written by it, record or not.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "json/decode.hpp"

namespace lumavane::json {

template <class T>
bj::value encode(const T& x);

namespace detail {

template <class T>
bool is_empty_member(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (is_optional<T>::value) {
    return !v.has_value();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

}  // namespace detail

class MemberEncoder {
 public:
  explicit MemberEncoder(bj::object& out) : out_(out) {}
  template <class T>
  void operator()(std::string_view name, const T& field) {
    out_[name] = encode(field);
  }
  template <class T>
  void operator()(std::string_view name, const T& field, OmitEmpty) {
    if (!detail::is_empty_member(field)) out_[name] = encode(field);
  }
  template <class T>
  void operator()(std::string_view name, const T& field, NullEmpty) {
    if (detail::is_empty_member(field)) {
      out_[name] = nullptr;
    } else {
      out_[name] = encode(field);
    }
  }

 private:
  bj::object& out_;
};

template <class T>
bj::value encode(const T& x) {
  if constexpr (std::is_same_v<T, bj::value> || std::is_same_v<T, bool>) {
    return x;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return bj::string(x.data(), x.size());
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<std::int64_t>(x);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::uint64_t>(x);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(x);
  } else if constexpr (detail::is_optional<T>::value) {
    if (!x) return nullptr;
    return encode(*x);
  } else if constexpr (detail::is_vector<T>::value) {
    bj::array a;
    a.reserve(x.size());
    for (const auto& item : x) a.push_back(encode(item));
    return a;
  } else if constexpr (detail::is_string_map<T>::value) {
    bj::object o;
    o.reserve(x.size());
    for (const auto& [k, v] : x) o[k] = encode(v);
    return o;
  } else if constexpr (is_record<T>::value &&
                       !requires(bj::value & out) { tag_invoke(bj::value_from_tag{}, out, x); }) {
    bj::object o;
    MemberEncoder e(o);
    // The member list takes its record by reference; the encoder only reads.
    T::members(e, const_cast<T&>(x));
    return o;
  } else {
    return bj::value_from(x);
  }
}

}  // namespace lumavane::json
