#pragma once
// Decoding JSON into plain records. A record lists its members once:
//
//   struct Params {
//     std::string contextName;
//     std::string ns;
//     template <class V> static void members(V& v, Params& p) {
//       v("contextName", p.contextName);
//       v("namespace", p.ns);
//     }
//   };
//
// Member names match without regard to letter case (an exact match wins when
// both exist; of several matching keys the last one wins), unknown members are
// ignored, JSON null leaves a member as it is, and a member of the wrong JSON
// type is an error for the whole record. Lenient decoding keeps the members
// that did decode and drops the error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "errors/result.hpp"

namespace lumavane::json {

namespace bj = boost::json;

// Parses one JSON text; the error's text is the reader's message.
Result<bj::value> parse(std::string_view text);

// The key of `obj` that `name` selects under the matching rule, or null.
const bj::value* find_member(const bj::object& obj, std::string_view name);

// Name of a JSON value's type, as used in decode error texts.
std::string_view kind_name(const bj::value& v);

class MemberDecoder;

// Marks a member that encoding leaves out when it is empty (encode.hpp);
// decoding reads it as any other member.
struct OmitEmpty {};
inline constexpr OmitEmpty omit_empty{};
// Marks a member that encoding writes as null when it is empty; decoding
// reads it as any other member.
struct NullEmpty {};
inline constexpr NullEmpty null_empty{};

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(T::members(std::declval<MemberDecoder&>(), std::declval<T&>()))>>
    : std::true_type {};

// Collects the first decode error while going on with the other members.
struct DecodeState {
  std::optional<Error> first_error;
  void fail(std::string text) {
    if (!first_error) first_error = Error(std::move(text));
  }
};

template <class T>
bool decode_value(const bj::value& v, T& out, DecodeState& st, std::string_view where);

class MemberDecoder {
 public:
  MemberDecoder(const bj::object& obj, DecodeState& st) : obj_(obj), st_(st) {}
  template <class T>
  void operator()(std::string_view name, T& field) {
    if (const bj::value* v = find_member(obj_, name)) {
      T tmp = field;
      if (decode_value(*v, tmp, st_, name)) field = std::move(tmp);
    }
  }
  template <class T, class Tag>
  void operator()(std::string_view name, T& field, Tag) {
    (*this)(name, field);
  }

 private:
  const bj::object& obj_;
  DecodeState& st_;
};

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};

bool type_error(DecodeState& st, const bj::value& v, std::string_view want, std::string_view where);

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "int8" : "uint8";
    case 2:
      return s ? "int16" : "uint16";
    case 4:
      return s ? "int32" : "uint32";
    default:
      return s ? "int64" : "uint64";
  }
}
}  // namespace detail

// Decodes `v` into `out`; returns false (and records why) when the type does not fit.
template <class T>
bool decode_value(const bj::value& v, T& out, DecodeState& st, std::string_view where) {
  if constexpr (std::is_same_v<T, bj::value>) {
    out = v;
    return true;
  } else if constexpr (detail::is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type inner{};
    if (!decode_value(v, inner, st, where)) return false;
    out = std::move(inner);
    return true;
  } else {
    if (v.is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return detail::type_error(st, v, "string", where);
      out.assign(v.get_string().data(), v.get_string().size());
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_bool()) return detail::type_error(st, v, "bool", where);
      out = v.get_bool();
      return true;
    } else if constexpr (std::is_integral_v<T>) {
      // A number the field cannot hold fails rather than wrapping around.
      if (v.is_int64()) {
        if (!std::in_range<T>(v.get_int64())) return detail::type_error(st, v, detail::integer_name<T>(), where);
        out = static_cast<T>(v.get_int64());
        return true;
      }
      if (v.is_uint64()) {
        if (!std::in_range<T>(v.get_uint64())) return detail::type_error(st, v, detail::integer_name<T>(), where);
        out = static_cast<T>(v.get_uint64());
        return true;
      }
      return detail::type_error(st, v, "integer", where);
    } else if constexpr (std::is_floating_point_v<T>) {
      if (!v.is_number()) return detail::type_error(st, v, "number", where);
      out = static_cast<T>(v.to_number<double>());
      return true;
    } else if constexpr (detail::is_vector<T>::value) {
      if (!v.is_array()) return detail::type_error(st, v, "array", where);
      T items;
      items.reserve(v.get_array().size());
      bool ok = true;
      for (const auto& item : v.get_array()) {
        typename T::value_type x{};
        if (!decode_value(item, x, st, where)) ok = false;
        items.push_back(std::move(x));
      }
      out = std::move(items);
      return ok;
    } else if constexpr (detail::is_string_map<T>::value) {
      if (!v.is_object()) return detail::type_error(st, v, "object", where);
      T items;
      bool ok = true;
      for (const auto& kv : v.get_object()) {
        typename T::mapped_type x{};
        if (!decode_value(kv.value(), x, st, kv.key())) ok = false;
        items[std::string(kv.key())] = std::move(x);
      }
      out = std::move(items);
      return ok;
    } else if constexpr (is_record<T>::value) {
      if (!v.is_object()) return detail::type_error(st, v, "object", where);
      auto before = st.first_error.has_value();
      MemberDecoder d(v.get_object(), st);
      T::members(d, out);
      return before || !st.first_error.has_value();
    } else {
      static_assert(sizeof(T) == 0, "type cannot be decoded from JSON");
    }
  }
}

// Decodes a whole record; any wrong member fails it.
template <class T>
Result<T> decode(const bj::value& v) {
  T out{};
  DecodeState st;
  decode_value(v, out, st, "");
  if (st.first_error) return *st.first_error;
  return out;
}

// Strict params: absent params (empty text) and params that do not fit fail;
// JSON null gives the empty record.
template <class T>
Result<T> decode_strict(std::string_view params) {
  auto v = parse(params);
  if (!v) return v.error();
  return decode<T>(*v);
}

// Lenient params: empty text, unreadable JSON and a non-object give the empty
// record; members of the wrong type stay empty, the others keep their values.
template <class T>
T decode_lenient(std::string_view params) {
  T out{};
  if (params.empty()) return out;
  auto v = parse(params);
  if (!v || !v->is_object()) return out;
  DecodeState st;
  decode_value(*v, out, st, "");
  return out;
}

}  // namespace lumavane::json
