#include "line_server_check.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>

#include "ipc/fd_io.hpp"
#include "ipc/request_decoder.hpp"
#include "ipc/server.hpp"
#include "ipc/wire.hpp"
#include "json/decode.hpp"
#include "logging/logger.hpp"

namespace lumavane::fuzz {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

// One pool for every input; never torn down, so no input waits for threads.
struct Pool {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
  Pool() {
    logging::redirect_for_testing("/dev/null");
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
  }
};

Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

void register_methods(ipc::Server& s) {
  s.Register("echo", [](std::string params) -> asio::awaitable<ipc::HandlerReply> {
    auto v = json::parse(params);
    if (!v)
      co_return ipc::HandlerReply::with_error({ipc::codes::invalid_params, "Invalid params: " + v.error().text()});
    co_return ipc::HandlerReply::with_result(std::move(*v));
  });
  s.Register("nothing", [](std::string) -> asio::awaitable<ipc::HandlerReply> { co_return ipc::HandlerReply{}; });
  s.Register("fail", [](std::string) -> asio::awaitable<ipc::HandlerReply> {
    co_return ipc::HandlerReply::with_error({std::string("FAILED"), "failed"});
  });
  s.Register("throw", [](std::string) -> asio::awaitable<ipc::HandlerReply> {
    throw std::runtime_error("thrown");
    co_return ipc::HandlerReply{};
  });
}

// How many reply lines the line must produce: the protocol's rules, applied
// to what the decoder made of it.
int replies_expected(std::string_view line) {
  auto r = ipc::decode_request(line);
  if (!r) return 1;
  if (r->jsonrpc != "2.0" || r->method.empty()) return 1;
  bool has_id = r->has_id;
  if (r->method == "fail") return 1;
  if (r->method == "echo") {
    // A params text that does not parse is a handler error, which always goes out.
    if (!json::parse(line.substr(r->params.offset, r->params.size))) return 1;
    return has_id ? 1 : 0;
  }
  if (r->method == "nothing" || r->method == "throw") return has_id ? 1 : 0;
  return 1;
}

std::vector<std::string_view> split_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    auto lf = input.find('\n');
    auto line = input.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    input.remove_prefix(lf + 1);
  }
  return lines;
}

std::optional<std::string> check_reply(std::string_view line) {
  bj::error_code ec;
  bj::parse_options opt;
  opt.max_depth = ipc::max_json_depth + 2;
  auto v = bj::parse(line, ec, {}, opt);
  if (ec) return "reply is not JSON: " + std::string(line.substr(0, 200));
  if (!v.is_object()) return "reply is not an object";
  const auto& o = v.get_object();
  if (o.size() != 3 || !o.contains("id") || o.begin()->key() != "jsonrpc" || o.at("jsonrpc") != "2.0") {
    return "reply members wrong: " + std::string(line.substr(0, 200));
  }
  if (o.contains("result") == o.contains("error")) return "reply needs exactly one of result and error";
  return std::nullopt;
}

// Counts the keys of the top-level object, duplicates included, which a
// parsed object no longer shows.
struct KeyCounter {
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  int depth = 0;
  std::size_t top_keys = 0;
  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) { return ++depth, true; }
  bool on_object_end(std::size_t, bj::error_code&) { return --depth, true; }
  bool on_array_begin(bj::error_code&) { return ++depth, true; }
  bool on_array_end(std::size_t, bj::error_code&) { return --depth, true; }
  bool on_key_part(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_key(bj::string_view, std::size_t, bj::error_code&) {
    if (depth == 1) ++top_keys;
    return true;
  }
  bool on_string_part(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_string(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t, bj::string_view, bj::error_code&) { return true; }
  bool on_uint64(std::uint64_t, bj::string_view, bj::error_code&) { return true; }
  bool on_double(double, bj::string_view, bj::error_code&) { return true; }
  bool on_bool(bool, bj::error_code&) { return true; }
  bool on_null(bj::error_code&) { return true; }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }
};

// Equal values, numbers within a rounding step: Boost.JSON's fast number
// reader may round a long fraction differently depending on what follows it.
bool same_value(const bj::value& a, const bj::value& b) {
  if (a.is_number() && b.is_number()) {
    if (a.kind() == b.kind() && !a.is_double()) return a == b;
    double x = a.to_number<double>(), y = b.to_number<double>();
    // Boost.JSON reads 0e5551 as NaN.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto &x = a.get_array(), &y = b.get_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!same_value(x[i], y[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    const auto &x = a.get_object(), &y = b.get_object();
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (i->key() != j->key() || !same_value(i->value(), j->value())) return false;
    }
    return true;
  }
  return a == b;
}

bool has_duplicate_keys(std::string_view line, const bj::object& parsed) {
  bj::parse_options opt;
  opt.max_depth = ipc::max_json_depth;
  bj::basic_parser<KeyCounter> p(opt);
  bj::error_code ec;
  p.write_some(false, line.data(), line.size(), ec);
  return p.handler().top_keys != parsed.size();
}

struct Fd {
  int fd;
  ~Fd() { ::close(fd); }
};

}  // namespace

std::optional<std::string> check_request_decoding(std::string_view line) {
  auto decoded = ipc::decode_request(line);
  bj::error_code ec;
  bj::parse_options opt;
  opt.max_depth = ipc::max_json_depth;
  // The decoder's own reading of lone surrogate escapes; the reference parse
  // refuses them.
  const std::string mended = ipc::mend_lone_surrogates(line);
  auto whole = bj::parse(mended, ec, {}, opt);
  if (ec || !whole.is_object()) {
    if (decoded) return "decoded a line that is not one JSON object";
    return std::nullopt;
  }
  const auto& obj = whole.get_object();
  auto text_of = [](const bj::value* v) { return v && v->is_string() ? std::string(v->get_string()) : std::string(); };
  const bj::value* jsonrpc = json::find_member(obj, "jsonrpc");
  const bj::value* method = json::find_member(obj, "method");
  bool types_fit =
      (!jsonrpc || jsonrpc->is_string() || jsonrpc->is_null()) && (!method || method->is_string() || method->is_null());
  if (!decoded) {
    if (types_fit) return "refused a request object: " + decoded.error().text();
    return std::nullopt;
  }
  const std::string_view reference = mended;
  if (has_duplicate_keys(reference, obj)) {
    // A parsed object keeps one of duplicate keys, not by the order of the
    // line; only check that the params span is one JSON value.
    if (decoded->params.size == 0) return std::nullopt;
    bj::parse(reference.substr(decoded->params.offset, decoded->params.size), ec, {}, opt);
    if (ec) return "params span is not one JSON value";
    return std::nullopt;
  }
  if (!types_fit) return "accepted a member of the wrong type";
  if (decoded->jsonrpc != text_of(jsonrpc) || decoded->method != text_of(method))
    return "members differ from a full parse";
  const bj::value* id = json::find_member(obj, "id");
  if (!same_value(decoded->id, id ? *id : bj::value())) return "id differs from a full parse";
  auto echoed = bj::parse(ipc::mend_lone_surrogates(decoded->id_json), ec, {}, opt);
  if (ec || !same_value(echoed, decoded->id)) return "id written back differs: " + decoded->id_json;
  const bj::value* params = json::find_member(obj, "params");
  if (!params) {
    if (decoded->params.size != 0) return "params found where there are none";
    return std::nullopt;
  }
  auto span = reference.substr(decoded->params.offset, decoded->params.size);
  auto again = bj::parse(span, ec, {}, opt);
  if (ec) return "params span is not one JSON value: " + std::string(span.substr(0, 200));
  if (!same_value(again, *params)) return "params span differs from a full parse";
  return std::nullopt;
}

std::optional<std::string> check_line_server(std::string_view input) {
  Fd in{::memfd_create("fuzz-input", 0)};
  Fd out{::memfd_create("fuzz-output", 0)};
  if (in.fd < 0 || out.fd < 0) return "memfd_create failed";
  if (ipc::write_all(in.fd, input)) return "cannot stage input";
  ::lseek(in.fd, 0, SEEK_SET);

  auto server = ipc::NewServer(pool().io.get_executor(), in.fd, out.fd);
  register_methods(*server);
  auto status = server->Run();
  server->Wait();
  if (!status) return "read loop failed: " + status.error().text();

  std::string written;
  ::lseek(out.fd, 0, SEEK_SET);
  char buf[65536];
  for (;;) {
    std::error_code ec;
    auto n = ipc::read_some(out.fd, buf, ec);
    if (ec) return "cannot read output";
    if (n == 0) break;
    written.append(buf, n);
  }

  int expected = 0;
  for (auto line : split_lines(input)) {
    if (!line.empty()) expected += replies_expected(line);
  }
  int replies = 0;
  for (auto line : split_lines(written)) {
    if (line.empty()) continue;
    if (auto bad = check_reply(line)) return bad;
    ++replies;
  }
  if (!written.empty() && written.back() != '\n') return "output does not end with a line feed";
  if (replies != expected) {
    return "expected " + std::to_string(expected) + " replies, got " + std::to_string(replies);
  }
  return std::nullopt;
}

}  // namespace lumavane::fuzz
