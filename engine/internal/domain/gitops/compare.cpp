#include "domain/gitops/compare.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "errors/quoted.hpp"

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

std::optional<std::string> compareValue(const bj::value& d, const bj::value& l, const std::string& path);

// Only the desired keys are looked at, in byte order.
std::optional<std::string> compareObject(const bj::object& d, const bj::object& l, const std::string& path) {
  std::vector<std::string_view> keys;
  keys.reserve(d.size());
  for (const auto& entry : d) {
    if (path.empty() && entry.key() == "status") continue;
    if (isIgnoredField(path, entry.key())) continue;
    keys.push_back(entry.key());
  }
  std::sort(keys.begin(), keys.end());
  for (auto key : keys) {
    auto child = joinPath(path, key);
    const auto* live = l.if_contains(key);
    if (!live) return child;
    if (auto diff = compareValue(d.at(key), *live, child)) return diff;
  }
  return std::nullopt;
}

// The path of the first difference, or none when `d` is matched by `l`.
std::optional<std::string> compareValue(const bj::value& d, const bj::value& l, const std::string& path) {
  if (const auto* dm = d.if_object()) {
    const auto* lm = l.if_object();
    if (!lm) return path;
    return compareObject(*dm, *lm, path);
  }
  if (const auto* da = d.if_array()) {
    const auto* la = l.if_array();
    if (!la || la->size() != da->size()) return path;
    for (std::size_t i = 0; i < da->size(); ++i) {
      if (auto diff = compareValue((*da)[i], (*la)[i], path + "[" + std::to_string(i) + "]")) return diff;
    }
    return std::nullopt;
  }
  if (valuesEqual(d, l)) return std::nullopt;
  return path;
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
  auto diff = compareObject(desired, live, "");
  if (!diff) return {};
  return diff->empty() ? "manifest" : *diff;
}

std::pair<Status, std::string> Classify(const bj::object& desired, const LiveResource* live) {
  if (!live || !live->Found) return {status::missing, "resource was not found in the cluster"};
  auto path = FirstDifference(desired, live->Object);
  if (path.empty()) return {status::clean, ""};
  return {status::changed, "field " + lumavane::quoted(path) + " differs from the live resource"};
}

}  // namespace lumavane::domain::gitops
