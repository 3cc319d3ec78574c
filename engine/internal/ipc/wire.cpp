#include "ipc/wire.hpp"

#include <exception>
#include <utility>

#include "json/write.hpp"

namespace lumavane::ipc {

namespace bj = boost::json;

EncodedLine::EncodedLine(std::string whole) { pieces_.push_back(std::move(whole)); }

std::vector<std::string_view> EncodedLine::pieces() const { return {pieces_.begin(), pieces_.end()}; }

std::size_t EncodedLine::size() const {
  std::size_t n = 0;
  for (const auto& p : pieces_) n += p.size();
  return n;
}

std::string EncodedLine::text() const {
  std::string out;
  out.reserve(size());
  for (const auto& p : pieces_) out += p;
  return out;
}

// Writes values into the pieces of a line, checking the nesting depth on the
// way, so a value is walked once. A value too deep fails the whole line; the
// pieces written so far are then dropped unsent.
class LineWriter {
 public:
  std::string& out() { return current_; }

  Status value(const bj::value& v) { return value(v, 0); }

  // Starts a new piece once the current one is full; called between values,
  // so a piece ends where a value does.
  void roll() {
    if (current_.size() < EncodedLine::piece_size) return;
    line_.pieces_.push_back(std::move(current_));
    current_ = std::string();
    current_.reserve(EncodedLine::piece_size + EncodedLine::piece_size / 16);
  }

  // Text that is already JSON joins the line as it is, its pieces moved in.
  void splice(std::vector<std::string> pieces) {
    for (auto& p : pieces) {
      if (p.empty()) continue;
      if (!current_.empty()) line_.pieces_.push_back(std::move(current_));
      line_.pieces_.push_back(std::move(p));
      current_ = std::string();
    }
  }

  EncodedLine finish() && {
    if (!current_.empty()) line_.pieces_.push_back(std::move(current_));
    return std::move(line_);
  }

 private:
  static Error too_deep() { return Error("value nested deeper than " + std::to_string(max_json_depth) + " levels"); }

  // `level` counts the containers around `v`.
  Status value(const bj::value& v, std::size_t level) {
    if (v.is_array()) {
      if (level + 1 > max_json_depth) return too_deep();
      current_.push_back('[');
      bool first = true;
      for (const auto& item : v.get_array()) {
        if (!first) current_.push_back(',');
        first = false;
        if (auto s = value(item, level + 1); !s) return s;
      }
      current_.push_back(']');
    } else if (v.is_object()) {
      if (level + 1 > max_json_depth) return too_deep();
      current_.push_back('{');
      bool first = true;
      for (const auto& kv : v.get_object()) {
        if (!first) current_.push_back(',');
        first = false;
        json::write_string(current_, kv.key());
        current_.push_back(':');
        if (auto s = value(kv.value(), level + 1); !s) return s;
      }
      current_.push_back('}');
    } else {
      json::write(current_, v);
    }
    roll();
    return {};
  }

  EncodedLine line_;
  std::string current_;
};

Result<std::string> encode_value(const bj::value& v) {
  try {
    LineWriter w;
    if (auto s = w.value(v); !s) return std::move(s).error();
    return std::move(w).finish().text();
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

Result<EncodedLine> encode_line(Response r) {
  try {
    LineWriter w;
    w.out() = R"({"jsonrpc":"2.0","id":)";
    w.out() += r.id;
    if (r.error) {
      w.out() += R"(,"error":)";
      if (auto s = w.value(bj::value_from(*r.error)); !s) return std::move(s).error();
    } else {
      w.out() += R"(,"result":)";
      static const bj::value none;
      if (r.result_text) {
        w.splice(std::move(r.result_text->pieces));
      } else if (auto s = w.value(r.result ? *r.result : none); !s) {
        return std::move(s).error();
      }
    }
    w.out() += "}\n";
    return std::move(w).finish();
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

Result<EncodedLine> encode_line(const Notification& n) {
  try {
    LineWriter w;
    w.out() = R"({"jsonrpc":"2.0","method":)";
    json::write_string(w.out(), n.method);
    w.out() += R"(,"params":)";
    if (auto s = w.value(n.params); !s) return std::move(s).error();
    w.out() += "}\n";
    return std::move(w).finish();
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

}  // namespace lumavane::ipc
