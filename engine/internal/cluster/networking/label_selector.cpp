/*
 * Checks label keys and values against the Kubernetes naming rules, flattens a JSON selector into
 * a list of requirements, and tests that list against an object's labels. parse_label_selector
 * runs the checks on each key and value, so a selector it returns holds well-formed requirements
 * whose values fit their operators. selector_matches relies on this and checks nothing again. One
 * bad entry rejects the whole selector, and no state is kept between calls.
 */
#include "cluster/networking/label_selector.hpp"

#include <algorithm>
#include <cctype>

#include "cluster/summary/fields.hpp"

namespace lumavane::cluster::networking {

namespace bj = boost::json;

namespace {

// The cast is needed because std::isalnum is undefined for negative values other than EOF, and a
// plain char holding a non-ASCII byte can be negative.
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A label name or value: up to 63 characters, alphanumeric at both ends,
// '-', '_' and '.' between.
bool valid_label_name(std::string_view s) {
  // The empty test has to come first: front() and back() are undefined on an empty view.
  if (s.empty() || s.size() > 63 || !alnum(s.front()) || !alnum(s.back())) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return alnum(c) || c == '-' || c == '_' || c == '.'; });
}

// A lowercase DNS subdomain, the prefix of a qualified key.
bool valid_dns_subdomain(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing dot is caught: for "a." the second pass starts at 2, the
  // size, finds an empty part and fails. After a good last part, start is size + 1 and the loop
  // ends.
  while (start <= s.size()) {
    auto end = s.find('.', start);
    if (end == std::string_view::npos) end = s.size();
    auto part = s.substr(start, end - start);
    auto lower_alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (part.empty() || !lower_alnum(part.front()) || !lower_alnum(part.back())) return false;
    if (!std::all_of(part.begin(), part.end(), [&](char c) { return lower_alnum(c) || c == '-'; })) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool valid_label_key(std::string_view key) {
  auto slash = key.find('/');
  if (slash == std::string_view::npos) return valid_label_name(key);
  // Only the first slash splits the key, so in "a/b/c" the name part is "b/c", which fails on its
  // slash.
  return valid_dns_subdomain(key.substr(0, slash)) && valid_label_name(key.substr(slash + 1));
}

bool valid_label_value(std::string_view value) { return value.empty() || valid_label_name(value); }

std::optional<LabelSelector> parse_label_selector(const bj::value& selector) {
  LabelSelector out;
  if (const auto* labels = summary::object_at(selector, {"matchLabels"})) {
    for (const auto& kv : *labels) {
      const auto* value = kv.value().if_string();
      if (!value || !valid_label_key(kv.key()) || !valid_label_value(*value)) return std::nullopt;
      out.requirements.push_back({std::string(kv.key()), LabelRequirement::Op::equals, {std::string(*value)}});
    }
  }
  if (const auto* expressions = summary::array_at(selector, {"matchExpressions"})) {
    for (const auto& e : *expressions) {
      LabelRequirement r;
      r.key = summary::string_at(e, {"key"});
      if (!valid_label_key(r.key)) return std::nullopt;
      if (const auto* vs = summary::array_at(e, {"values"})) {
        for (const auto& v : *vs) {
          const auto* s = v.if_string();
          if (!s || !valid_label_value(*s)) return std::nullopt;
          r.values.emplace_back(*s);
        }
      }
      const auto op = summary::string_at(e, {"operator"});
      if (op == "In" || op == "NotIn") {
        if (r.values.empty()) return std::nullopt;
        r.op = op == "In" ? LabelRequirement::Op::in : LabelRequirement::Op::not_in;
      } else if (op == "Exists" || op == "DoesNotExist") {
        if (!r.values.empty()) return std::nullopt;
        r.op = op == "Exists" ? LabelRequirement::Op::exists : LabelRequirement::Op::does_not_exist;
      } else {
        return std::nullopt;
      }
      out.requirements.push_back(std::move(r));
    }
  }
  return out;
}

bool selector_matches(const LabelSelector& selector, const rows::StringMap& labels) {
  for (const auto& r : selector.requirements) {
    auto it = labels.find(r.key);
    const bool has = it != labels.end();
    // False when the key is absent, so not_in accepts an object without the label while equals and
    // in reject it.
    const bool listed = has && std::find(r.values.begin(), r.values.end(), it->second) != r.values.end();
    switch (r.op) {
      case LabelRequirement::Op::equals:
      case LabelRequirement::Op::in:
        if (!listed) return false;
        break;
      case LabelRequirement::Op::not_in:
        if (listed) return false;
        break;
      case LabelRequirement::Op::exists:
        if (!has) return false;
        break;
      case LabelRequirement::Op::does_not_exist:
        if (has) return false;
        break;
    }
  }
  return true;
}

}  // namespace lumavane::cluster::networking
