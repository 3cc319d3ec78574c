#include "kube/apply/managed_fields.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include <boost/json/parse.hpp>

#include "json/same.hpp"
#include "json/write.hpp"

namespace lumavane::kube::apply {

namespace bj = boost::json;

namespace {

std::string_view text(const bj::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string_view(v->get_string()) : std::string_view();
}

// An Apply entry of the object itself, not of a sub-resource such as status.
const bj::object* apply_entry(const bj::value& entry) {
  const auto* e = entry.if_object();
  if (!e || text(*e, "operation") != "Apply" || !text(*e, "subresource").empty()) return nullptr;
  return e;
}

std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// "name=app" for the element {"name":"app"}; "containerPort=80,protocol=TCP"
// for a key of two fields.
std::string describe_key(const bj::object& key) {
  std::string out;
  for (const auto& kv : key) {
    if (!out.empty()) out += ',';
    out += std::string(kv.key()) + "=";
    out += kv.value().is_string() ? std::string(kv.value().get_string()) : json::write(kv.value());
  }
  return out;
}

// The element `key` names. A key field the manifest leaves out (a port's
// protocol) is one the server defaults, so it matches any value, but an
// element answers for one key only: of 80/TCP and 80/UDP, a lone port 80
// writes just one.
const bj::value* element_with(const bj::array& list, const bj::object& key, std::vector<const bj::value*>& taken) {
  const bj::value* lenient = nullptr;
  for (const auto& e : list) {
    const auto* o = e.if_object();
    if (!o || std::find(taken.begin(), taken.end(), &e) != taken.end()) continue;
    bool exact = true, match = true;
    for (const auto& kv : key) {
      const auto* v = o->if_contains(kv.key());
      if (!v) {
        exact = false;
      } else if (!json::same(*v, kv.value())) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    if (exact) {
      lenient = &e;
      break;
    }
    if (!lenient) lenient = &e;
  }
  if (lenient) taken.push_back(lenient);
  return lenient;
}

// `map` or `list` is the manifest's value at `path` (neither for a scalar).
std::string unwritten(const bj::object& owned, const bj::object* map, const bj::array* list, const std::string& path) {
  std::vector<std::string_view> keys;
  for (const auto& entry : owned) keys.push_back(entry.key());
  std::sort(keys.begin(), keys.end());
  std::vector<const bj::value*> taken;
  for (auto k : keys) {
    if (k == ".") continue;
    const auto* sub = owned.at(k).if_object();
    const bj::value* child = nullptr;
    std::string child_path;
    const auto tag = k.substr(0, 2);
    const auto rest = k.substr(std::min<std::size_t>(2, k.size()));
    if (tag == "f:") {
      child = map ? map->if_contains(rest) : nullptr;
      child_path = join(path, rest);
    } else if (tag == "k:" || tag == "v:" || tag == "i:") {
      if (tag == "i:") {
        std::size_t i = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), i);
        child_path = path + "[" + std::string(rest) + "]";
        if (list && i < list->size()) child = &(*list)[i];
      } else {
        boost::system::error_code ec;
        auto parsed = bj::parse(rest, ec);
        if (ec) continue;
        if (tag == "k:") {
          if (!parsed.is_object()) continue;
          child_path = path + "[" + describe_key(parsed.get_object()) + "]";
          if (list) child = element_with(*list, parsed.get_object(), taken);
        } else {
          child_path = path + "[" + (parsed.is_string() ? std::string(parsed.get_string()) : json::write(parsed)) + "]";
          if (list) {
            auto it =
                std::find_if(list->begin(), list->end(), [&](const bj::value& e) { return json::same(e, parsed); });
            if (it != list->end()) child = &*it;
          }
        }
      }
    } else {
      continue;
    }
    if (!child) return child_path;
    if (sub && !sub->empty()) {
      auto deeper = unwritten(*sub, child->if_object(), child->if_array(), child_path);
      if (!deeper.empty()) return deeper;
    }
  }
  return {};
}

}  // namespace

std::string server_side_applier(const bj::array& managed_fields) {
  std::string first;
  for (const auto& entry : managed_fields) {
    const auto* e = apply_entry(entry);
    if (!e) continue;
    const auto manager = text(*e, "manager");
    if (manager == "kubectl") return "kubectl";
    if (first.empty()) first = std::string(manager);
  }
  return first;
}

const bj::object* applied_fields(const bj::array& managed_fields, const std::string& manager) {
  for (const auto& entry : managed_fields) {
    const auto* e = apply_entry(entry);
    if (!e || text(*e, "manager") != manager) continue;
    const auto* fields = e->if_contains("fieldsV1");
    return fields ? fields->if_object() : nullptr;
  }
  return nullptr;
}

std::string first_unwritten_field(const bj::object& owned, const bj::object& manifest) {
  return unwritten(owned, &manifest, nullptr, "");
}

}  // namespace lumavane::kube::apply
