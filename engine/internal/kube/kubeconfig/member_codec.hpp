/*
 * Converts kubeconfig records to and from JSON by passing a visitor to a record's static members
 * function, which lists names and fields once for both directions. MemberReader looks each name up
 * and calls the read_value overload for the field's type. MemberWriter decodes the raw member
 * again and compares it with the field to decide whether the output has to change. Nested records
 * come back through read_record and write_record, so the same rules hold at any depth. A
 * successful read stores raw, and a later write depends on it.
 */
#pragma once
// Reading and writing the members of kubeconfig records (config.hpp). Member
// names match exactly; a member of the wrong JSON type fails the record, and
// JSON null counts as absent. Writing starts from the members as read and
// touches only those whose value differs from what was read: a changed value
// replaces the member, an emptied one removes it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "kube/kubeconfig/base64.hpp"
#include "kube/kubeconfig/config.hpp"

namespace lumavane::kube::kubeconfig::codec {

// A type counts as a record when it has a member called raw. NamedExtension has none, which is why
// it has its own reader and writer.
template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(std::declval<T&>().raw)>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Where a decode failed, such as "exec.args".
inline std::string join(std::string_view path, std::string_view name) {
  if (path.empty()) return std::string(name);
  return std::string(path) + "." + std::string(name);
}

inline Error type_error(std::string_view path, std::string_view want) {
  return Error("member \"" + std::string(path) + "\" must be " + std::string(want));
}

// Declared ahead of the list and map readers, whose calls for record elements would otherwise not
// find it: argument-dependent lookup does not search this namespace for those types.
template <class T>
Status read_value(const bj::value& v, T& out, const std::string& path);

template <class R>
Status read_record(const bj::object& obj, R& out, const std::string& path);

inline Status read_value(const bj::value& v, std::string& out, const std::string& path) {
  if (!v.is_string()) return type_error(path, "a string");
  out.assign(v.get_string().data(), v.get_string().size());
  return {};
}

inline Status read_value(const bj::value& v, bool& out, const std::string& path) {
  if (!v.is_bool()) return type_error(path, "true or false");
  out = v.get_bool();
  return {};
}

inline Status read_value(const bj::value& v, NamedExtension& out, const std::string& path) {
  if (!v.is_object()) return type_error(path, "a mapping");
  const auto& obj = v.get_object();
  if (const auto* name = obj.if_contains("name"); name && !name->is_null()) {
    if (auto st = read_value(*name, out.name, join(path, "name")); !st) return st;
  }
  if (const auto* ext = obj.if_contains("extension")) out.extension = *ext;
  return {};
}

template <class T>
Status read_value(const bj::value& v, std::vector<T>& out, const std::string& path) {
  if (!v.is_array()) return type_error(path, "a list");
  out.clear();
  std::size_t i = 0;
  for (const auto& item : v.get_array()) {
    T element{};
    // A null element stays in the list as a default one, so later positions do not shift. A wrong
    // one is named by its index, as in "exec.args[1]".
    if (!item.is_null()) {
      if (auto st = read_value(item, element, path + "[" + std::to_string(i) + "]"); !st) return st;
    }
    out.push_back(std::move(element));
    ++i;
  }
  return {};
}

template <class T>
Status read_value(const bj::value& v, std::map<std::string, T>& out, const std::string& path) {
  if (!v.is_object()) return type_error(path, "a mapping");
  out.clear();
  for (const auto& kv : v.get_object()) {
    T element{};
    if (!kv.value().is_null()) {
      if (auto st = read_value(kv.value(), element, join(path, kv.key())); !st) return st;
    }
    out.emplace(std::string(kv.key()), std::move(element));
  }
  return {};
}

template <class T>
Status read_value(const bj::value& v, T& out, const std::string& path) {
  if constexpr (is_optional<T>::value) {
    // The inner value is read first, so the optional is set only after success. MemberReader
    // returns earlier for a null or missing member, which leaves it unset.
    typename T::value_type inner{};
    if (auto st = read_value(v, inner, path); !st) return st;
    out = std::move(inner);
    return {};
  } else {
    static_assert(is_record<T>::value, "no kubeconfig reader for this member type");
    if (!v.is_object()) return type_error(path, "a mapping");
    return read_record(v.get_object(), out, path);
  }
}

class MemberReader {
 public:
  MemberReader(const bj::object& obj, std::string path) : obj_(obj), path_(std::move(path)) {}

  template <class T>
  void operator()(std::string_view name, T& field) {
    // The first error is kept and turns the calls for later members into no-ops, as a visitor
    // cannot stop the members function.
    if (error_) return;
    const bj::value* v = obj_.if_contains(name);
    // The field stays as it was, so a default such as "v1" for apiVersion survives a missing
    // member.
    if (!v || v->is_null()) return;
    if (auto st = read_value(*v, field, join(path_, name)); !st) error_ = st.error();
  }

  void operator()(std::string_view name, std::string& field, Base64) {
    if (error_) return;
    const bj::value* v = obj_.if_contains(name);
    if (!v || v->is_null()) return;
    std::string text;
    if (auto st = read_value(*v, text, join(path_, name)); !st) {
      error_ = st.error();
      return;
    }
    // The error names the member only: the data may be a private key.
    auto bytes = base64_decode(text);
    if (!bytes) {
      error_ = Error("member \"" + join(path_, name) + "\" is not valid base64");
      return;
    }
    field = std::move(*bytes);
  }

  Status status() const {
    if (error_) return *error_;
    return {};
  }

 private:
  const bj::object& obj_;
  std::string path_;
  std::optional<Error> error_;
};

template <class R>
Status read_record(const bj::object& obj, R& out, const std::string& path) {
  MemberReader reader(obj, path);
  R::members(reader, out);
  if (auto st = reader.status(); !st) return st;
  // Kept for the writer, which compares against it and carries over members the record type does
  // not know.
  out.raw = obj;
  return {};
}

// Empty values are left out of the file.
template <class T>
bool is_empty(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (is_optional<T>::value) {
    return !v.has_value();
  } else if constexpr (is_record<T>::value) {
    // A record has no empty form; one that changed is written even if it comes out as {}.
    return false;
  } else {
    return v.empty();
  }
}

template <class T>
bj::value write_value(const T& v);

template <class R>
bj::object write_record(const R& rec);

inline bj::value write_value(const std::string& v) { return bj::string(v); }
inline bj::value write_value(bool v) { return v; }
inline bj::value write_value(const NamedExtension& v) {
  return bj::object{{"name", v.name}, {"extension", v.extension}};
}

template <class T>
bj::value write_value(const std::vector<T>& v) {
  bj::array out;
  for (const auto& item : v) out.push_back(write_value(item));
  return out;
}

template <class T>
bj::value write_value(const std::map<std::string, T>& v) {
  bj::object out;
  for (const auto& [k, item] : v) out[k] = write_value(item);
  return out;
}

template <class T>
bj::value write_value(const T& v) {
  if constexpr (is_optional<T>::value) {
    return write_value(*v);
  } else {
    static_assert(is_record<T>::value, "no kubeconfig writer for this member type");
    return write_record(v);
  }
}

class MemberWriter {
 public:
  MemberWriter(bj::object& out, const bj::object& raw) : out_(out), raw_(raw) {}

  template <class T>
  void operator()(std::string_view name, const T& field) {
    T original{};
    const bj::value* v = raw_.if_contains(name);
    // A member that cannot be decoded gives nothing to compare with, so the field replaces it, or
    // removes it when empty.
    if (v && !v->is_null() && !read_value(*v, original, std::string(name))) {
      put(name, field);
      return;
    }
    // Equal values leave the written form alone, so an explicit false stays in the file although
    // put would remove it. A token cleared from "abc" to "" differs, and put erases the member.
    if (original == field) return;
    put(name, field);
  }

  void operator()(std::string_view name, const std::string& field, Base64) {
    std::string original;
    const bj::value* v = raw_.if_contains(name);
    if (v && v->is_string()) {
      if (auto bytes = base64_decode(v->get_string())) original = std::move(*bytes);
    }
    // The comparison is on decoded bytes, so base64 folded over several lines stays as written
    // while its content is unchanged. An absent member goes on below, where a filled field is
    // added and erasing an empty one does nothing.
    if (v && original == field) return;
    if (field.empty()) {
      out_.erase(name);
    } else {
      out_[name] = base64_encode(field);
    }
  }

 private:
  template <class T>
  void put(std::string_view name, const T& field) {
    if (is_empty(field)) {
      out_.erase(name);
    } else {
      out_[name] = write_value(field);
    }
  }

  bj::object& out_;
  const bj::object& raw_;
};

template <class R>
bj::object write_record(const R& rec) {
  // Starting from a copy lets unknown members survive. The writer edits the copy while it reads
  // rec.raw, which has to stay unchanged for the comparisons.
  bj::object out = rec.raw;
  MemberWriter writer(out, rec.raw);
  R::members(writer, rec);
  return out;
}

}  // namespace lumavane::kube::kubeconfig::codec
