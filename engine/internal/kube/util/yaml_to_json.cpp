#include "kube/util/yaml_to_json.hpp"

#include <string>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "kube/util/yaml_scalar.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

namespace {

// Aliases are shared nodes; expanding them into JSON copies them, so a small
// text can stand for an enormous document. These bounds stop that early.
constexpr std::size_t max_nodes = 2'000'000;
constexpr int max_depth = 512;

struct Converter {
  std::size_t nodes = 0;

  Result<bj::value> convert(const YAML::Node& node, int depth) {
    if (++nodes > max_nodes) return Error("document expands to too many nodes (aliases?)");
    if (depth > max_depth) return Error("document is nested too deeply");
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null:
        return bj::value(nullptr);
      case YAML::NodeType::Scalar:
        return scalar(node);
      case YAML::NodeType::Sequence: {
        bj::array out;
        out.reserve(node.size());
        for (const auto& item : node) {
          auto v = convert(item, depth + 1);
          if (!v) return v;
          out.push_back(std::move(*v));
        }
        return bj::value(std::move(out));
      }
      case YAML::NodeType::Map: {
        bj::object out;
        for (const auto& entry : node) {
          if (!entry.first.IsScalar() && !entry.first.IsNull()) {
            return Error(fmt::format("line {}: mapping keys must be scalars", entry.first.Mark().line + 1));
          }
          auto v = convert(entry.second, depth + 1);
          if (!v) return v;
          out.insert_or_assign(entry.first.IsNull() ? std::string("null") : entry.first.Scalar(), std::move(*v));
        }
        return bj::value(std::move(out));
      }
    }
    return bj::value(nullptr);
  }

  static bj::value scalar(const YAML::Node& node) {
    const std::string& tag = node.Tag();
    const std::string& text = node.Scalar();
    // "!" marks a quoted scalar; the standard string and binary tags keep the text too.
    if (tag == "!" || tag == "tag:yaml.org,2002:str" || tag == "tag:yaml.org,2002:binary") return bj::string(text);
    return resolve_plain_scalar(text);
  }
};

}  // namespace

Result<bj::value> yaml_to_json(std::string_view text) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    Converter c;
    return c.convert(root, 0);
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Error(e.msg);
    return Error(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  }
}

}  // namespace lumavane::kube
