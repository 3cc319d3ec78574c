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

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    count(1);
    if (awaiting_key()) return key("null");
    put(bj::value(nullptr), anchor, 1, std::nullopt);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    count(1);
    if (awaiting_key()) {
      if (anchor != YAML::NullAnchor) anchors_[anchor] = {scalar(tag, value), value, 1};
      return key(value);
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
      return key(*anchored.raw);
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
    stack_.push_back({std::move(container), anchor, nodes_ - 1, std::nullopt});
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
    top.value.get_object().insert_or_assign(*top.key, std::move(v));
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

Result<bj::value> yaml_to_json(std::string_view text) { return yaml_to_json(text, {}); }

Result<bj::value> yaml_to_json(std::string_view text, const std::function<bool()>& keep_going) {
  ViewBuffer buffer(text);
  std::istream in(&buffer);
  Builder builder(text.size(), keep_going);
  try {
    YAML::Parser parser(in);
    parser.HandleNextDocument(builder);
  } catch (const Failure& f) {
    return Error(f.text);
  } catch (const Stopped&) {
    return Error("reading stopped");
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return Error(e.msg);
    return Error(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  }
  return builder.take();
}

}  // namespace lumavane::kube
