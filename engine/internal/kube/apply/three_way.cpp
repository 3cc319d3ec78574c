#include "kube/apply/three_way.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include "json/same.hpp"
#include "json/write.hpp"
#include "kube/util/go_format.hpp"

namespace lumavane::kube::apply {

namespace bj = boost::json;

namespace {

constexpr std::string_view kLastApplied = "kubectl.kubernetes.io/last-applied-configuration";
constexpr std::string_view kRetainKeys = "$retainKeys";
constexpr std::string_view kPatch = "$patch";
constexpr std::string_view kSetOrder = "$setElementOrder/";
constexpr std::string_view kDeleteFromList = "$deleteFromPrimitiveList/";

struct Failure {
  std::string text;
};

// The kinds Go's JSON decoding tells apart: every number is one float64.
enum class Kind { null, boolean, number, string, array, object };

Kind kind_of(const bj::value& v) {
  switch (v.kind()) {
    case bj::kind::null:
      return Kind::null;
    case bj::kind::bool_:
      return Kind::boolean;
    case bj::kind::string:
      return Kind::string;
    case bj::kind::array:
      return Kind::array;
    case bj::kind::object:
      return Kind::object;
    default:
      return Kind::number;
  }
}

// fmt's %v of a decoded scalar, which orders list elements.
std::string v_text(const bj::value& v) {
  double d = 0;
  if (json::number_value(v, d)) return go_format_float(d, 64);
  switch (v.kind()) {
    case bj::kind::string:
      return std::string(v.get_string());
    case bj::kind::bool_:
      return v.get_bool() ? "true" : "false";
    case bj::kind::null:
      return "<nil>";
    default:
      return json::write(v);
  }
}

struct Options {
  bool ignore_deletions = false;
  bool ignore_changes_and_additions = false;
  bool build_retain_keys = false;
};

bj::object diff_maps(const bj::object& original, const bj::object& modified, const PatchSchema& schema, Options o);

// All elements of both lists: maps, or scalars of one kind. Lists of lists
// are refused, as are mixed kinds.
Kind element_kind(const bj::array& a, const bj::array& b) {
  std::optional<Kind> kind;
  for (const auto* list : {&a, &b}) {
    for (const auto& v : *list) {
      const auto k = kind_of(v);
      if (k == Kind::array) throw Failure{"lists of lists are not supported"};
      if (kind && *kind != k) throw Failure{"list element types are not identical: " + json::write(v)};
      kind = k;
    }
  }
  return kind.value_or(Kind::null);
}

const bj::value& merge_key_value(const bj::value& element, std::string_view merge_key) {
  const auto* map = element.if_object();
  const auto* v = map ? map->if_contains(merge_key) : nullptr;
  if (!v) {
    throw Failure{"map: " + json::write(element) + " does not contain declared merge key: " + std::string(merge_key)};
  }
  return *v;
}

// Positions of `list` ordered by the text of each element's merge key (or
// of the element itself), as kubectl sorts before it walks two lists.
std::vector<std::size_t> sorted_by_text(const bj::array& list, std::string_view merge_key) {
  std::vector<std::pair<std::string, std::size_t>> keyed;
  keyed.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    keyed.emplace_back(v_text(merge_key.empty() ? list[i] : merge_key_value(list[i], merge_key)), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

// Patch elements in the order their keys have in `modified`.
void order_as_in(bj::array& patch, const bj::array& modified, std::string_view merge_key) {
  std::map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < modified.size(); ++i) {
    position.emplace(v_text(merge_key.empty() ? modified[i] : merge_key_value(modified[i], merge_key)), i);
  }
  auto rank = [&](const bj::value& v) {
    auto it = position.find(v_text(merge_key.empty() ? v : merge_key_value(v, merge_key)));
    return it == position.end() ? modified.size() : it->second;
  };
  std::vector<bj::value> items(patch.begin(), patch.end());
  std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  patch = bj::array(items.begin(), items.end());
}

struct ListDiff {
  bj::array patch;
  bj::array deletions;  // of scalars: the $deleteFromPrimitiveList list
  bj::array order;      // the $setElementOrder list
};

ListDiff diff_lists_of_maps(const bj::array& original, const bj::array& modified, const PatchSchema& schema,
                            std::string_view merge_key, const Options& o) {
  ListDiff out;
  bj::array deleted;
  const auto os = sorted_by_text(original, merge_key);
  const auto ms = sorted_by_text(modified, merge_key);
  std::size_t oi = 0, mi = 0;
  while (oi < os.size() || mi < ms.size()) {
    const bool o_in = oi < os.size(), m_in = mi < ms.size();
    std::string o_text, m_text;
    if (o_in) o_text = v_text(merge_key_value(original[os[oi]], merge_key));
    if (m_in) m_text = v_text(merge_key_value(modified[ms[mi]], merge_key));
    if (o_in && m_in && o_text == m_text) {
      auto p = diff_maps(original[os[oi]].as_object(), modified[ms[mi]].as_object(), schema, o);
      if (!p.empty()) {
        p[merge_key] = merge_key_value(modified[ms[mi]], merge_key);
        out.patch.push_back(std::move(p));
      }
      ++oi;
      ++mi;
    } else if (!o_in || (m_in && o_text > m_text)) {
      if (!o.ignore_changes_and_additions) out.patch.push_back(modified[ms[mi]]);
      ++mi;
    } else {
      if (!o.ignore_deletions) {
        deleted.push_back(bj::object{{kPatch, "delete"}, {merge_key, merge_key_value(original[os[oi]], merge_key)}});
      }
      ++oi;
    }
  }
  order_as_in(out.patch, modified, merge_key);
  bool order_same = original.size() == modified.size();
  for (std::size_t i = 0; order_same && i < modified.size(); ++i) {
    order_same = json::same(merge_key_value(original[i], merge_key), merge_key_value(modified[i], merge_key));
  }
  for (auto& d : deleted) out.patch.push_back(std::move(d));
  if ((!o.ignore_changes_and_additions && (!out.patch.empty() || !order_same)) ||
      (!o.ignore_deletions && !out.patch.empty())) {
    for (const auto& v : modified) out.order.push_back(bj::object{{merge_key, merge_key_value(v, merge_key)}});
  }
  return out;
}

ListDiff diff_lists_of_scalars(const bj::array& original, const bj::array& modified, const Options& o) {
  ListDiff out;
  const auto os = sorted_by_text(original, "");
  const auto ms = sorted_by_text(modified, "");
  std::size_t oi = 0, mi = 0;
  while (oi < os.size() || mi < ms.size()) {
    const bool o_in = oi < os.size(), m_in = mi < ms.size();
    std::string o_text, m_text;
    if (o_in) o_text = v_text(original[os[oi]]);
    if (m_in) m_text = v_text(modified[ms[mi]]);
    if (o_in && m_in && o_text == m_text) {
      ++oi;
      ++mi;
    } else if (!o_in || (m_in && o_text > m_text)) {
      if (!o.ignore_changes_and_additions) out.patch.push_back(modified[ms[mi]]);
      ++mi;
    } else {
      if (!o.ignore_deletions) {
        const auto& v = original[os[oi]];
        const bool seen = std::any_of(out.deletions.begin(), out.deletions.end(),
                                      [&](const bj::value& d) { return json::same(d, v); });
        if (!seen) out.deletions.push_back(v);
      }
      ++oi;
    }
  }
  order_as_in(out.patch, modified, "");
  // kubectl sorts the original list in place before it compares it whole
  // with the manifest's, so a mere reordering of a sorted list sends nothing.
  bj::array sorted_original;
  for (auto i : os) sorted_original.push_back(original[i]);
  if ((!o.ignore_deletions && !out.deletions.empty()) ||
      (!o.ignore_changes_and_additions && !json::same(sorted_original, modified))) {
    out.order = modified;
  }
  return out;
}

void replace_if_not_equal(std::string_view key, const bj::value& original, const bj::value& modified, bj::object& patch,
                          const Options& o) {
  if (o.ignore_changes_and_additions || json::same(original, modified)) return;
  patch[key] = modified;
}

void handle_map_diff(std::string_view key, const bj::object& original, const bj::object& modified, bj::object& patch,
                     const PatchSchema& schema, Options o) {
  auto [sub, meta] = schema.field(key);
  o.build_retain_keys = meta.retain_keys;
  if (meta.strategy == "replace") {
    if (!o.ignore_changes_and_additions) patch[key] = modified;
    return;
  }
  auto p = diff_maps(original, modified, sub, o);
  if (!p.empty()) patch[key] = std::move(p);
}

void handle_list_diff(std::string_view key, const bj::array& original, const bj::array& modified, bj::object& patch,
                      const PatchSchema& schema, Options o) {
  auto [sub, meta] = schema.list(key);
  if (meta.strategy != "merge") return replace_if_not_equal(key, original, modified, patch, o);
  o.build_retain_keys = meta.retain_keys;
  if (original.empty()) {
    if (!modified.empty() && !o.ignore_changes_and_additions) patch[key] = modified;
    return;
  }
  ListDiff d;
  if (element_kind(original, modified) == Kind::object) {
    d = diff_lists_of_maps(original, modified, sub, meta.merge_key, o);
  } else {
    d = diff_lists_of_scalars(original, modified, o);
  }
  if (!d.patch.empty()) patch[key] = std::move(d.patch);
  if (!d.deletions.empty()) patch[std::string(kDeleteFromList) + std::string(key)] = std::move(d.deletions);
  if (!d.order.empty()) patch[std::string(kSetOrder) + std::string(key)] = std::move(d.order);
}

bool has_additional_new_field(const bj::object& original, const bj::object& modified) {
  return std::any_of(original.begin(), original.end(), [&](const bj::key_value_pair& kv) {
    return !kv.value().is_null() && !modified.contains(kv.key());
  });
}

bj::object diff_maps(const bj::object& original, const bj::object& modified, const PatchSchema& schema, Options o) {
  bj::object patch;
  std::vector<std::string> retain;
  for (const auto& entry : modified) {
    const auto key = entry.key();
    const auto& m = entry.value();
    if (o.build_retain_keys && !m.is_null()) retain.emplace_back(key);
    const auto* orig = original.if_contains(key);
    if (!orig || kind_of(*orig) != kind_of(m)) {
      if (!o.ignore_changes_and_additions) patch[key] = m;
      continue;
    }
    if (m.is_object()) {
      handle_map_diff(key, orig->get_object(), m.get_object(), patch, schema, o);
    } else if (m.is_array()) {
      handle_list_diff(key, orig->get_array(), m.get_array(), patch, schema, o);
    } else {
      replace_if_not_equal(key, *orig, m, patch, o);
    }
  }
  if (!o.ignore_deletions) {
    for (const auto& entry : original) {
      if (!modified.contains(entry.key())) patch[entry.key()] = nullptr;
    }
  }
  if (!retain.empty() && (!patch.empty() || has_additional_new_field(original, modified))) {
    std::sort(retain.begin(), retain.end());
    bj::array keys;
    for (auto& k : retain) keys.emplace_back(k);
    patch[kRetainKeys] = std::move(keys);
  }
  return patch;
}

// Joins the deletions patch and the changes patch into one, as kubectl
// merges the two it computes: maps key by key, merged lists element by
// element (matched by their key), directives carried over.
void merge_patch_into(bj::object& into, const bj::object& patch, const PatchSchema& schema);

// The patch's elements first, in its order (each merged with the element
// of the same key the other list has), then the other list's remaining
// elements, deletions last: the order kubectl's merge leaves them in.
bj::array merge_lists(const bj::array& into, const bj::array& patch, const PatchSchema& schema,
                      std::string_view merge_key) {
  if (into.empty() && patch.empty()) return into;
  const auto kind = element_kind(into, patch);
  bj::array merged;
  if (kind != Kind::object) {
    auto add = [&](const bj::value& v) {
      if (std::none_of(merged.begin(), merged.end(), [&](const bj::value& e) { return json::same(e, v); })) {
        merged.push_back(v);
      }
    };
    for (const auto& v : patch) add(v);
    for (const auto& v : into) add(v);
    return merged;
  }
  if (merge_key.empty()) throw Failure{"cannot merge lists without merge key"};
  auto same_key = [&](const bj::value& e, const bj::value& key) {
    const auto* m = e.if_object();
    const auto* k = m ? m->if_contains(merge_key) : nullptr;
    return k && json::same(*k, key);
  };
  std::vector<bool> used(into.size(), false);
  for (const auto& v : patch) {
    const auto& key = merge_key_value(v, merge_key);
    auto it = std::find_if(into.begin(), into.end(), [&](const bj::value& e) { return same_key(e, key); });
    if (it == into.end()) {
      merged.push_back(v);
      continue;
    }
    used[static_cast<std::size_t>(it - into.begin())] = true;
    bj::value element = *it;
    merge_patch_into(element.as_object(), v.as_object(), schema);
    merged.push_back(std::move(element));
  }
  auto is_deletion = [](const bj::value& e) {
    const auto* m = e.if_object();
    const auto* d = m ? m->if_contains(kPatch) : nullptr;
    return d && d->is_string() && d->get_string() == "delete";
  };
  for (const bool deletions : {false, true}) {
    for (std::size_t i = 0; i < into.size(); ++i) {
      if (!used[i] && is_deletion(into[i]) == deletions) merged.push_back(into[i]);
    }
  }
  return merged;
}

void merge_patch_into(bj::object& into, const bj::object& patch, const PatchSchema& schema) {
  for (const auto& entry : patch) {
    const auto key = entry.key();
    const auto& v = entry.value();
    if (key == kRetainKeys || key.starts_with(kSetOrder)) {
      // Both patches name the same list; keep one.
      if (!into.contains(key)) into[key] = v;
      continue;
    }
    if (key.starts_with(kDeleteFromList)) {
      into[key] = v;
      continue;
    }
    if (v.is_null()) into.erase(key);
    auto* cur = into.if_contains(key);
    if (!cur || kind_of(*cur) != kind_of(v)) {
      into[key] = v;
      continue;
    }
    if (v.is_object()) {
      auto [sub, meta] = schema.field(key);
      if (meta.strategy == "replace") {
        *cur = v;
      } else {
        merge_patch_into(cur->as_object(), v.get_object(), sub);
      }
    } else if (v.is_array()) {
      auto [sub, meta] = schema.list(key);
      if (meta.strategy == "merge") {
        *cur = merge_lists(cur->get_array(), v.get_array(), sub, meta.merge_key);
      } else {
        *cur = v;
      }
    } else {
      *cur = v;
    }
  }
}

// RFC 7386's difference: what turns `a` into `b`.
bj::object merge_diff(const bj::object& a, const bj::object& b) {
  bj::object out;
  for (const auto& entry : b) {
    const auto* av = a.if_contains(entry.key());
    const auto& bv = entry.value();
    if (av && bv.is_object() && av->is_object()) {
      auto d = merge_diff(av->get_object(), bv.get_object());
      if (!d.empty()) out[entry.key()] = std::move(d);
    } else if (!av || kind_of(*av) != kind_of(bv) || !json::same(*av, bv)) {
      out[entry.key()] = bv;
    }
  }
  for (const auto& entry : a) {
    if (!b.contains(entry.key())) out[entry.key()] = nullptr;
  }
  return out;
}

// Only the deletions (nulls) when `nulls`, else only the rest. A map that
// comes out empty is left out, unless it was an empty map to begin with.
bj::object keep_nulls(const bj::object& patch, bool nulls) {
  bj::object out;
  for (const auto& entry : patch) {
    const auto& v = entry.value();
    if (v.is_null()) {
      if (nulls) out[entry.key()] = nullptr;
    } else if (v.is_object()) {
      if (v.get_object().empty()) {
        if (!nulls) out[entry.key()] = v;
        continue;
      }
      auto sub = keep_nulls(v.get_object(), nulls);
      if (!sub.empty()) out[entry.key()] = std::move(sub);
    } else if (!nulls) {
      out[entry.key()] = v;
    }
  }
  return out;
}

void merge_json_patch(bj::object& doc, const bj::object& patch) {
  for (const auto& entry : patch) {
    const auto& v = entry.value();
    if (v.is_null()) {
      doc.erase(entry.key());
      continue;
    }
    auto* cur = doc.if_contains(entry.key());
    if (cur && cur->is_object() && v.is_object()) {
      merge_json_patch(cur->as_object(), v.get_object());
    } else {
      doc[entry.key()] = v;
    }
  }
}

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string first_field(const bj::object& patch, const std::string& path) {
  std::vector<std::string_view> keys;
  for (const auto& entry : patch) keys.push_back(entry.key());
  std::sort(keys.begin(), keys.end());
  for (auto key : keys) {
    if (key == kRetainKeys || key == kPatch) return path;
    if (key.starts_with('$')) {
      const auto slash = key.find('/');
      return slash == std::string_view::npos ? path : join(path, key.substr(slash + 1));
    }
    const auto& v = patch.at(key);
    if (v.is_object() && !v.get_object().empty()) return first_field(v.get_object(), join(path, key));
    return join(path, key);
  }
  return path;
}

}  // namespace

bj::object modified_configuration(bj::object manifest) {
  auto& meta = manifest["metadata"];
  if (!meta.is_object()) meta = bj::object();
  auto& annotations = meta.as_object()["annotations"];
  if (!annotations.is_object()) annotations = bj::object();
  annotations.as_object().erase(kLastApplied);
  return manifest;
}

Result<std::optional<bj::object>> original_configuration(const bj::object& live) {
  const auto* meta = live.if_contains("metadata");
  const auto* annotations = meta && meta->is_object() ? meta->get_object().if_contains("annotations") : nullptr;
  const auto* text =
      annotations && annotations->is_object() ? annotations->get_object().if_contains(kLastApplied) : nullptr;
  if (!text || !text->is_string()) return std::optional<bj::object>();
  if (text->get_string().empty()) return std::optional<bj::object>(bj::object());
  boost::system::error_code ec;
  auto parsed = bj::parse(text->get_string(), ec);
  if (ec || !parsed.is_object()) return Error("the last-applied-configuration annotation is not a JSON object");
  return std::optional<bj::object>(std::move(parsed.as_object()));
}

Result<bj::object> strategic_three_way(const bj::object* original, const bj::object& modified,
                                       const bj::object& current, const PatchSchema& schema) {
  static const bj::object kNone;
  try {
    Options changes;
    changes.ignore_deletions = true;
    auto patch = diff_maps(current, modified, schema, changes);
    Options deletions;
    deletions.ignore_changes_and_additions = true;
    auto removed = diff_maps(original ? *original : kNone, modified, schema, deletions);
    merge_patch_into(removed, patch, schema);
    return removed;
  } catch (const Failure& f) {
    return Error(f.text);
  }
}

bj::object json_merge_three_way(const bj::object* original, const bj::object& modified, const bj::object& current) {
  static const bj::object kNone;
  auto patch = keep_nulls(merge_diff(original ? *original : kNone, modified), true);
  merge_json_patch(patch, keep_nulls(merge_diff(current, modified), false));
  return patch;
}

std::string first_patched_field(const bj::object& patch) { return first_field(patch, ""); }

}  // namespace lumavane::kube::apply
