#pragma once
// The text of write(encode(x)), written straight into `out` from the same
// member list, with no value built in between: the same members in the same
// order, the same omissions, the same text. Long lists of records (a pod list
// of 150,000 rows) are written this way; a type with its own
// tag_invoke(value_from_tag) overload is still written through its value.

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/encode.hpp"
#include "json/write.hpp"

namespace lumavane::json {

template <class T>
void write_encoded(std::string& out, const T& x);

namespace detail {

template <class T>
void write_integer(std::string& out, T v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

class MemberWriter {
 public:
  explicit MemberWriter(std::string& out) : out_(out) {}
  template <class T>
  void operator()(std::string_view name, const T& field) {
    key(name);
    write_encoded(out_, field);
  }
  template <class T>
  void operator()(std::string_view name, const T& field, OmitEmpty) {
    if (!is_empty_member(field)) (*this)(name, field);
  }
  template <class T>
  void operator()(std::string_view name, const T& field, NullEmpty) {
    if (!is_empty_member(field)) {
      (*this)(name, field);
    } else {
      key(name);
      out_ += "null";
    }
  }

 private:
  void key(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    write_string(out_, name);
    out_.push_back(':');
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace detail

template <class T>
void write_encoded(std::string& out, const T& x) {
  if constexpr (std::is_same_v<T, bj::value>) {
    write(out, x);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += x ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    write_string(out, x);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    detail::write_integer(out, static_cast<std::int64_t>(x));
  } else if constexpr (std::is_integral_v<T>) {
    detail::write_integer(out, static_cast<std::uint64_t>(x));
  } else if constexpr (std::is_floating_point_v<T>) {
    write_double(out, static_cast<double>(x));
  } else if constexpr (detail::is_optional<T>::value) {
    if (!x) {
      out += "null";
    } else {
      write_encoded(out, *x);
    }
  } else if constexpr (detail::is_vector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : x) {
      if (!first) out.push_back(',');
      first = false;
      write_encoded(out, item);
    }
    out.push_back(']');
  } else if constexpr (detail::is_string_map<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, v] : x) {
      if (!first) out.push_back(',');
      first = false;
      write_string(out, k);
      out.push_back(':');
      write_encoded(out, v);
    }
    out.push_back('}');
  } else if constexpr (is_record<T>::value && !requires(bj::value & v) { tag_invoke(bj::value_from_tag{}, v, x); }) {
    out.push_back('{');
    detail::MemberWriter w(out);
    // The member list takes its record by reference; the writer only reads.
    T::members(w, const_cast<T&>(x));
    out.push_back('}');
  } else {
    write(out, bj::value_from(x));
  }
}

}  // namespace lumavane::json
