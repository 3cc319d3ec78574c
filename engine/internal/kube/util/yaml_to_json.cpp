#include "kube/util/yaml_to_json.hpp"

#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "kube/util/go_format.hpp"
#include "kube/util/yaml_scalar.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

namespace {

// Aliases are shared nodes; expanding them into JSON copies them, so a small
// text can stand for an enormous document. Beyond the nodes the text itself
// can hold, these bounds stop that early.
constexpr std::size_t max_alias_nodes = 2'000'000;
constexpr std::size_t max_depth = 512;
// How many parser events pass between two looks at `keep_going`.
constexpr std::size_t events_between_checks = 4096;

// The text as a stream, without copying it.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(std::string_view text) {
    auto* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

struct Failure {
  std::string text;
};
struct Stopped {};

// Builds the JSON value straight from the parser's events: no node tree in
// between, which is most of what reading a large document costs.
class Builder : public YAML::EventHandler {
 public:
  Builder(std::size_t text_size, const std::function<bool()>& keep_going)
      : node_budget_(text_size + max_alias_nodes), keep_going_(keep_going) {}

  bj::value take() { return std::move(root_); }

  // Starts the next document of the same text; the node budget counts the
  // whole text, so many documents cannot each spend it afresh.
  void next_document() {
    root_ = nullptr;
    stack_.clear();
    anchors_.clear();
  }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    count(1);
    if (awaiting_key()) return key(key_text(bj::value(nullptr), mark));
    put(bj::value(nullptr), anchor, 1, std::nullopt);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    count(1);
    if (awaiting_key()) {
      auto resolved = scalar(tag, value);
      if (anchor != YAML::NullAnchor) anchors_[anchor] = {resolved, value, 1};
      if (is_merge_key(tag, value)) return merge_next(mark);
      return key(key_text(resolved, mark));
    }
    put(scalar(tag, value), anchor, 1, value);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw Failure{fmt::format("line {}: unknown alias", mark.line + 1)};
    const auto& anchored = it->second;
    count(anchored.nodes);
    if (awaiting_key()) {
      if (!anchored.raw) throw Failure{fmt::format("line {}: mapping keys must be scalars", mark.line + 1)};
      return key(key_text(anchored.value, mark));
    }
    put(anchored.value, YAML::NullAnchor, anchored.nodes, anchored.raw);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(bj::array(), anchor, mark);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(bj::object(), anchor, mark);
  }
  void OnMapEnd() override { close(); }

 private:
  struct Frame {
    bj::value value;  // an array or an object
    YAML::anchor_t anchor;
    std::size_t nodes_before;
    std::optional<std::string> key;  // of an object's next value
    bool merge = false;              // the next value merges into the object ("<<")
    std::size_t merge_line = 0;
  };
  struct Anchored {
    bj::value value;
    std::optional<std::string> raw;  // a scalar's text, for use as a key
    std::size_t nodes = 0;
  };

  static bj::value scalar(const std::string& tag, const std::string& text) {
    // "!" marks a quoted scalar; the standard string and binary tags keep the text too.
    if (tag == "!" || tag == "tag:yaml.org,2002:str" || tag == "tag:yaml.org,2002:binary") return bj::string(text);
    return resolve_plain_scalar(text);
  }

  bool awaiting_key() const { return !stack_.empty() && stack_.back().value.is_object() && !stack_.back().key; }

  void key(std::string text) { stack_.back().key = std::move(text); }

  // A plain "<<" (or one tagged as a merge) as a key merges mappings.
  static bool is_merge_key(const std::string& tag, const std::string& text) {
    if (tag == "tag:yaml.org,2002:merge") return true;
    return text == "<<" && tag != "!" && tag != "tag:yaml.org,2002:str";
  }

  void merge_next(const YAML::Mark& mark) {
    auto& top = stack_.back();
    top.key = "<<";
    top.merge = true;
    top.merge_line = static_cast<std::size_t>(mark.line) + 1;
  }

  // A key that reads as another type becomes that value's text, as the Go
  // reader that kubectl uses writes it: y, on and yes read as "true", 0x10
  // as "16", 1.50 as "1.5".
  static std::string key_text(const bj::value& v, const YAML::Mark& mark) {
    switch (v.kind()) {
      case bj::kind::string:
        return std::string(v.get_string());
      case bj::kind::bool_:
        return v.get_bool() ? "true" : "false";
      case bj::kind::int64:
        return std::to_string(v.get_int64());
      case bj::kind::uint64:
        // Go's reader refuses keys that only fit an unsigned integer.
        throw Failure{fmt::format("line {}: the mapping key {} is too large", mark.line + 1, v.get_uint64())};
      case bj::kind::double_: {
        auto text = go_format_float(v.get_double(), 32);
        if (text == "+Inf") return ".inf";
        if (text == "-Inf") return "-.inf";
        if (text == "NaN") return ".nan";
        return text;
      }
      default:
        throw Failure{fmt::format("line {}: a mapping key may not be null", mark.line + 1)};
    }
  }

  // Merged keys are set in turn, so a later key of the mapping overrides
  // them and they override an earlier one; of a list of mappings, the
  // first takes precedence.
  static void merge_into(bj::object& target, const bj::value& merged, std::size_t line) {
    auto take = [&](const bj::value& m) {
      if (!m.is_object()) {
        throw Failure{fmt::format("line {}: a merge key needs a mapping or a list of mappings", line)};
      }
      for (const auto& entry : m.get_object()) target.insert_or_assign(entry.key(), entry.value());
    };
    if (const auto* list = merged.if_array()) {
      for (auto it = list->rbegin(); it != list->rend(); ++it) take(*it);
      return;
    }
    take(merged);
  }

  void count(std::size_t nodes) {
    nodes_ += nodes;
    if (nodes_ > node_budget_) throw Failure{"document expands to too many nodes (aliases?)"};
    events_ += 1;
    if (keep_going_ && events_ % events_between_checks == 0 && !keep_going_()) throw Stopped{};
  }

  void open(bj::value container, YAML::anchor_t anchor, const YAML::Mark& mark) {
    if (awaiting_key()) throw Failure{fmt::format("line {}: mapping keys must be scalars", mark.line + 1)};
    if (stack_.size() >= max_depth) throw Failure{"document is nested too deeply"};
    count(1);
    stack_.push_back({std::move(container), anchor, nodes_ - 1, std::nullopt, false, 0});
  }

  void close() {
    auto frame = std::move(stack_.back());
    stack_.pop_back();
    put(std::move(frame.value), frame.anchor, nodes_ - frame.nodes_before, std::nullopt);
  }

  // A finished value of `nodes` nodes, already counted.
  void put(bj::value v, YAML::anchor_t anchor, std::size_t nodes, std::optional<std::string> raw) {
    if (anchor != YAML::NullAnchor) anchors_[anchor] = {v, std::move(raw), nodes};
    if (stack_.empty()) {
      root_ = std::move(v);
      return;
    }
    auto& top = stack_.back();
    if (auto* array = top.value.if_array()) {
      array->push_back(std::move(v));
      return;
    }
    if (top.merge) {
      merge_into(top.value.get_object(), v, top.merge_line);
      top.merge = false;
    } else {
      top.value.get_object().insert_or_assign(*top.key, std::move(v));
    }
    top.key.reset();
  }

  std::size_t node_budget_;
  const std::function<bool()>& keep_going_;
  std::size_t nodes_ = 0;
  std::size_t events_ = 0;
  std::vector<Frame> stack_;
  std::unordered_map<YAML::anchor_t, Anchored> anchors_;
  bj::value root_ = nullptr;
};

}  // namespace

namespace {

// Reads the documents of `text` in order, at most `limit` of them, handing
// each to `take`.
Status read_documents(std::string_view text, const std::function<bool()>& keep_going, std::size_t limit,
                      const std::function<void(bj::value)>& take) {
  ViewBuffer buffer(text);
  std::istream in(&buffer);
  Builder builder(text.size(), keep_going);
  try {
    YAML::Parser parser(in);
    for (std::size_t n = 0; n < limit; ++n) {
      builder.next_document();
      if (!parser.HandleNextDocument(builder)) break;
      take(builder.take());
    }
  } catch (const Failure& f) {
    return Error(f.text);
  } catch (const Stopped&) {
    return Error("reading stopped");
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Error(e.msg);
    return Error(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  }
  return {};
}

}  // namespace

Result<bj::value> yaml_to_json(std::string_view text) { return yaml_to_json(text, {}); }

Result<bj::value> yaml_to_json(std::string_view text, const std::function<bool()>& keep_going) {
  bj::value first = nullptr;
  auto st = read_documents(text, keep_going, 1, [&](bj::value v) { first = std::move(v); });
  if (!st) return std::move(st).error();
  return first;
}

Result<std::vector<bj::value>> yaml_documents_to_json(std::string_view text) {
  std::vector<bj::value> documents;
  auto st = read_documents(text, {}, std::size_t(-1), [&](bj::value v) {
    if (!v.is_null()) documents.push_back(std::move(v));
  });
  if (!st) return std::move(st).error();
  return documents;
}

}  // namespace lumavane::kube
