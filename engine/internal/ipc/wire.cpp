#include "ipc/wire.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "json/write.hpp"

namespace lumavane::ipc {

namespace bj = boost::json;

namespace {

// Nesting depth of `v` without recursion (a scalar is depth 0).
std::size_t depth_of(const bj::value& v, std::size_t limit) {
  struct Frame {
    const bj::value* v;
    std::size_t depth;
  };
  std::vector<Frame> todo{{&v, 0}};
  std::size_t deepest = 0;
  while (!todo.empty()) {
    auto [cur, d] = todo.back();
    todo.pop_back();
    if (cur->is_array()) {
      if (d + 1 > limit) return d + 1;
      deepest = std::max(deepest, d + 1);
      for (const auto& item : cur->get_array()) {
        if (item.is_structured()) todo.push_back({&item, d + 1});
      }
    } else if (cur->is_object()) {
      if (d + 1 > limit) return d + 1;
      deepest = std::max(deepest, d + 1);
      for (const auto& kv : cur->get_object()) {
        if (kv.value().is_structured()) todo.push_back({&kv.value(), d + 1});
      }
    }
  }
  return deepest;
}

Status append_value(std::string& out, const bj::value& v) {
  if (v.is_structured() && depth_of(v, max_json_depth) > max_json_depth) {
    return Error("value nested deeper than " + std::to_string(max_json_depth) + " levels");
  }
  try {
    json::write(out, v);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  return {};
}

}  // namespace

Result<std::string> encode_value(const bj::value& v) {
  std::string out;
  if (auto s = append_value(out, v); !s) return std::move(s).error();
  return out;
}

Result<std::string> encode_line(const Response& r) {
  try {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += r.id;
    if (r.error) {
      out += R"(,"error":)";
      if (auto s = append_value(out, bj::value_from(*r.error)); !s) return std::move(s).error();
    } else {
      out += R"(,"result":)";
      static const bj::value none;
      if (auto s = append_value(out, r.result ? *r.result : none); !s) return std::move(s).error();
    }
    out += "}\n";
    return out;
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

Result<std::string> encode_line(const Notification& n) {
  try {
    std::string out = R"({"jsonrpc":"2.0","method":)";
    json::write_string(out, n.method);
    out += R"(,"params":)";
    if (auto s = append_value(out, n.params); !s) return std::move(s).error();
    out += "}\n";
    return out;
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

}  // namespace lumavane::ipc
