#include "domain/gitops/compare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "domain/gitops/field_kinds.hpp"
#include "errors/quoted.hpp"
#include "kube/util/quantity.hpp"

namespace lumavane::domain::gitops {

namespace bj = boost::json;

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 8> kIgnoredMetadata = {
    "creationTimestamp", "deletionGracePeriodSeconds",
    "deletionTimestamp", "generation",
    "managedFields",     "resourceVersion",
    "selfLink",          "uid",
};

std::string joinPath(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  std::string out(path);
  out += '.';
  out += key;
  return out;
}

std::optional<double> numericValue(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::int64:
      return static_cast<double>(v.get_int64());
    case bj::kind::uint64:
      return static_cast<double>(v.get_uint64());
    case bj::kind::double_:
      return v.get_double();
    default:
      return std::nullopt;
  }
}

// A number's plain decimal text; none for a fraction or another kind.
std::optional<std::string> wholeNumberText(const bj::value& v) {
  if (v.is_int64()) return std::to_string(v.get_int64());
  if (v.is_uint64()) return std::to_string(v.get_uint64());
  if (v.is_double()) {
    const double d = v.get_double();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
      return std::to_string(static_cast<long long>(d));
    }
  }
  return std::nullopt;
}

std::optional<kube::Quantity> quantityOf(const bj::value& v) {
  std::string text;
  if (v.is_string()) {
    text = v.get_string();
  } else if (auto whole = wholeNumberText(v)) {
    text = *whole;
  } else if (v.is_double() && std::isfinite(v.get_double())) {
    text = fmt::format("{}", v.get_double());
  } else {
    return std::nullopt;
  }
  auto q = kube::Quantity::parse(text);
  if (!q) return std::nullopt;
  return *q;
}

// A desired quantity matches the live one when the server would store it so:
// in its canonical text ("0.5" as "500m", "1024Mi" as "1Gi").
bool sameValue(const bj::value& d, const bj::value& l, FieldKind kind) {
  if (valuesEqual(d, l)) return true;
  if (kind != FieldKind::quantity || !l.is_string()) return false;
  auto q = quantityOf(d);
  return q && q->canonical() == l.get_string();
}

// What the server drops when it stores an object (null, false, 0, "", [] or
// {}, or a map holding only such values): written in a manifest, it matches
// a live object without the field.
bool vacant(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null:
      return true;
    case bj::kind::bool_:
      return !v.get_bool();
    case bj::kind::int64:
    case bj::kind::uint64:
    case bj::kind::double_:
      return *numericValue(v) == 0;
    case bj::kind::string:
      return v.get_string().empty();
    case bj::kind::array:
      return v.get_array().empty();
    case bj::kind::object:
      return std::all_of(v.get_object().begin(), v.get_object().end(),
                         [](const bj::key_value_pair& kv) { return vacant(kv.value()); });
  }
  return false;
}

using Keys = std::vector<std::string_view>;

// Top-level status and the object's own server-set metadata.
bool ignored(const Keys& keys, std::string_view key) {
  if (keys.empty()) return key == "status";
  return keys.size() == 1 && isIgnoredField(keys.front(), key);
}

std::optional<std::string> compareValue(const bj::value& d, const bj::value& l, const std::string& path, Keys& keys);

// Only the desired keys are looked at, in byte order. A desired null
// matches a live object without the key, nothing else: applying it removes
// the field.
std::optional<std::string> compareObject(const bj::object& d, const bj::object& l, const std::string& path,
                                         Keys& keys) {
  std::vector<std::string_view> names;
  names.reserve(d.size());
  for (const auto& entry : d) {
    if (ignored(keys, entry.key())) continue;
    names.push_back(entry.key());
  }
  std::sort(names.begin(), names.end());
  for (auto key : names) {
    const auto& want = d.at(key);
    const auto* live = l.if_contains(key);
    if (want.is_null()) {
      if (live && !live->is_null()) return joinPath(path, key);
      continue;
    }
    if (!live || live->is_null()) return joinPath(path, key);
    keys.push_back(key);
    auto diff = compareValue(want, *live, joinPath(path, key), keys);
    keys.pop_back();
    if (diff) return diff;
  }
  return std::nullopt;
}

// The path of the first difference, or none when `d` is matched by `l`.
std::optional<std::string> compareValue(const bj::value& d, const bj::value& l, const std::string& path, Keys& keys) {
  if (const auto* dm = d.if_object()) {
    const auto* lm = l.if_object();
    if (!lm) return path;
    return compareObject(*dm, *lm, path, keys);
  }
  if (const auto* da = d.if_array()) {
    const auto* la = l.if_array();
    if (!la || la->size() != da->size()) return path;
    for (std::size_t i = 0; i < da->size(); ++i) {
      if (auto diff = compareValue((*da)[i], (*la)[i], path + "[" + std::to_string(i) + "]", keys)) return diff;
    }
    return std::nullopt;
  }
  if (sameValue(d, l, fieldKind(keys))) return std::nullopt;
  return path;
}

bool matches(const bj::value& d, const bj::value& l, Keys& keys) { return !compareValue(d, l, "", keys); }

// The live value shaped like the desired one: where the two match, the
// desired form; elsewhere the live value, keeping of a map only the keys
// the desired map names.
bj::value viewOf(const bj::value& d, const bj::value& l, Keys& keys) {
  if (matches(d, l, keys)) return d;
  const auto* dm = d.if_object();
  const auto* lm = l.if_object();
  if (dm && lm) {
    bj::object out;
    for (const auto& entry : *dm) {
      const auto key = entry.key();
      const auto& want = entry.value();
      const auto* live = lm->if_contains(key);
      if (ignored(keys, key) || want.is_null() || ((!live || live->is_null()) && vacant(want))) {
        out.emplace(key, want);
        continue;
      }
      if (!live) continue;
      keys.push_back(key);
      out.emplace(key, viewOf(want, *live, keys));
      keys.pop_back();
    }
    return out;
  }
  const auto* da = d.if_array();
  const auto* la = l.if_array();
  if (da && la) {
    bj::array out;
    out.reserve(la->size());
    for (std::size_t i = 0; i < la->size(); ++i) {
      out.push_back(i < da->size() ? viewOf((*da)[i], (*la)[i], keys) : (*la)[i]);
    }
    return out;
  }
  return l;
}

}  // namespace

bool isIgnoredField(std::string_view path, std::string_view key) {
  return path == "metadata" && std::binary_search(kIgnoredMetadata.begin(), kIgnoredMetadata.end(), key);
}

bool valuesEqual(const bj::value& a, const bj::value& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  if (a == b) return true;
  auto x = numericValue(a);
  auto y = numericValue(b);
  return x && y && *x == *y;
}

std::string FirstDifference(const bj::object& desired, const bj::object& live) {
  Keys keys;
  auto diff = compareObject(desired, live, "", keys);
  if (!diff) return {};
  return diff->empty() ? "manifest" : *diff;
}

namespace {

std::optional<std::string> differenceOf(const bj::value& a, const bj::value& b, const std::string& path,
                                        std::size_t depth);

// Both sides in full: a key either side has, elements in order.
std::optional<std::string> differenceOfObjects(const bj::object& a, const bj::object& b, const std::string& path,
                                               std::size_t depth) {
  std::vector<std::string_view> names;
  for (const auto& entry : a) names.push_back(entry.key());
  for (const auto& entry : b) {
    if (!a.contains(entry.key())) names.push_back(entry.key());
  }
  std::sort(names.begin(), names.end());
  for (auto key : names) {
    // The object's own bookkeeping of a write, and its status.
    if ((depth == 0 && key == "status") ||
        (depth == 1 && path == "metadata" &&
         (key == "resourceVersion" || key == "generation" || key == "managedFields"))) {
      continue;
    }
    const auto* av = a.if_contains(key);
    const auto* bv = b.if_contains(key);
    if (!av || !bv) return joinPath(path, key);
    if (auto diff = differenceOf(*av, *bv, joinPath(path, key), depth + 1)) return diff;
  }
  return std::nullopt;
}

std::optional<std::string> differenceOf(const bj::value& a, const bj::value& b, const std::string& path,
                                        std::size_t depth) {
  const auto* ao = a.if_object();
  const auto* bo = b.if_object();
  if (ao && bo) return differenceOfObjects(*ao, *bo, path, depth);
  const auto* aa = a.if_array();
  const auto* ba = b.if_array();
  if (aa && ba) {
    for (std::size_t i = 0; i < std::min(aa->size(), ba->size()); ++i) {
      if (auto diff = differenceOf((*aa)[i], (*ba)[i], path + "[" + std::to_string(i) + "]", depth + 1)) return diff;
    }
    if (aa->size() != ba->size()) return path;
    return std::nullopt;
  }
  if (valuesEqual(a, b)) return std::nullopt;
  return path;
}

}  // namespace

std::string ServerDifference(const bj::object& applied, const bj::object& live) {
  auto diff = differenceOfObjects(applied, live, "", 0);
  if (!diff) return {};
  return diff->empty() ? "manifest" : *diff;
}

bj::object LiveView(const bj::object& desired, const bj::object& live) {
  Keys keys;
  auto view = viewOf(desired, live, keys);
  return std::move(view.as_object());
}

std::pair<Status, std::string> Classify(const bj::object& desired, const LiveResource* live) {
  if (!live || !live->Found) return {status::missing, "resource was not found in the cluster"};
  auto path = FirstDifference(desired, live->Object);
  if (path.empty()) return {status::clean, ""};
  return {status::changed, "field " + lumavane::quoted(path) + " differs from the live resource"};
}

}  // namespace lumavane::domain::gitops
