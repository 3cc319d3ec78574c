/*
 * Decodes one line into a request while leaving its params as a position in the text. The line
 * first has its lone surrogate escapes mended and is validated as a whole; only then do the
 * scanners run, as they rely on valid JSON and check little themselves. They list the top-level
 * members, from which jsonrpc, id and method are parsed and decoded. Mending keeps the length, so
 * positions found in the mended text also hold in the text as sent.
 */
#include "ipc/request_decoder.hpp"

#include <optional>
#include <vector>

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parse.hpp>

#include "json/decode.hpp"

namespace lumavane::ipc {

namespace bj = boost::json;

namespace {

// Checks that the text is well-formed JSON without building it.
struct NullHandler {
  // No size limits of its own: the largest size_t leaves nesting depth as the only bound set here.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);
  // Returning true lets the parser go on; the handlers only discard what they are given.
  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }
  bool on_object_begin(bj::error_code&) { return true; }
  bool on_object_end(std::size_t, bj::error_code&) { return true; }
  bool on_array_begin(bj::error_code&) { return true; }
  bool on_array_end(std::size_t, bj::error_code&) { return true; }
  bool on_key_part(bj::string_view, std::size_t, bj::error_code&) { return true; }
  bool on_key(bj::string_view, std::size_t, bj::error_code&) { return true; }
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

bj::parse_options line_options() {
  bj::parse_options opt;
  // Shared by the check of the whole line and the parsing of single members.
  opt.max_depth = max_json_depth;
  return opt;
}

std::optional<Error> validate(std::string_view line) {
  bj::basic_parser<NullHandler> p(line_options());
  bj::error_code ec;
  // `false` says that no more input follows, so a line that stops inside a value is an error.
  auto n = p.write_some(false, line.data(), line.size(), ec);
  if (ec) return Error(ec.message());
  // The parser stops after one complete value; a second one, as in `{} {}`, is left over and
  // refused.
  if (n < line.size()) return Error(bj::error_code(bj::error::extra_data).message());
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at s[i], or -1 when there is none.
long escape_unit(std::string_view s, std::size_t i) {
  // The length test also covers an i past the end, so callers may probe ahead without checking.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int d = hex_digit(s[i + k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

}  // namespace

std::string mend_lone_surrogates(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\\') continue;
    long unit = escape_unit(out, i);
    if (unit < 0) {
      ++i;  // an escape of one character, perhaps an escaped backslash
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long next = escape_unit(out, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;
        continue;
      }
    }
    // Reached by a high half with no low half after it, and by a low half on its own.
    if (unit >= 0xD800 && unit <= 0xDFFF) out.replace(i + 2, 4, "FFFD");
    i += 5;
  }
  return out;
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// End of the string that opens at s[i] (one past its closing quote).
std::size_t skip_string(std::string_view s, std::size_t i) {
  // The character after a backslash is passed over, so an escaped quote does not end the string.
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return i + 1;
}

// End of the value that starts at s[i]; the text is known to be valid JSON.
std::size_t skip_value(std::string_view s, std::size_t i) {
  char c = s[i];
  if (c == '"') return skip_string(s, i);
  if (c == '{' || c == '[') {
    // One counter serves both bracket kinds, since valid JSON pairs them correctly. In
    // `[1,{"a":"]"}]` it goes 1, 2, 1, 0.
    std::size_t depth = 0;
    while (i < s.size()) {
      char d = s[i];
      // Strings are passed whole, so that brackets inside them are not counted.
      if (d == '"') {
        i = skip_string(s, i);
        continue;
      }
      if (d == '{' || d == '[') ++depth;
      if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < s.size() && !is_space(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
  return i;
}

// A valid JSON text without the spaces between its tokens: the id goes back
// exactly as sent, and on one compact line.
std::string without_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Spaces inside strings belong to the value: `{"a b": 1}` becomes `{"a b":1}`.
    if (s[i] == '"') {
      std::size_t end = skip_string(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else {
      if (!is_space(s[i])) out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

// Names a value's type by its first character, which is enough in valid JSON. Objects have no
// case, as the caller has already ruled them out.
std::string_view kind_at(char c) {
  switch (c) {
    case '[':
      return "array";
    case '"':
      return "string";
    case 't':
    case 'f':
      return "bool";
    case 'n':
      return "null";
    default:
      return "number";
  }
}

// The key is held decoded; the value is only an offset and size in the scanned text.
struct Member {
  std::string key;
  Span value;
};

// The top-level members of a valid JSON object text, in order.
std::vector<Member> scan_members(std::string_view s, std::size_t i) {
  std::vector<Member> out;
  i = skip_space(s, i + 1);
  while (i < s.size() && s[i] != '}') {
    std::size_t key_end = skip_string(s, i);
    std::string_view quoted = s.substr(i, key_end - i);
    Member m;
    if (quoted.find('\\') == std::string_view::npos) {
      m.key.assign(quoted.substr(1, quoted.size() - 2));
    } else {
      bj::error_code ec;
      auto k = bj::parse(quoted, ec);
      if (!ec && k.is_string()) m.key.assign(k.get_string().data(), k.get_string().size());
    }
    i = skip_space(s, key_end);
    i = skip_space(s, i + 1);  // past ':'
    std::size_t value_end = skip_value(s, i);
    m.value = {i, value_end - i};
    out.push_back(std::move(m));
    i = skip_space(s, value_end);
    if (i < s.size() && s[i] == ',') i = skip_space(s, i + 1);
  }
  return out;
}

// Folds ASCII letters only; other bytes must be equal.
bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Later hits overwrite earlier ones. For "id", the keys `ID`, `id`, `Id` give the second, and
// `ID`, `Id` give the last. The result points into `members`, so the vector must outlive it; null
// means no match.
const Member* pick(const std::vector<Member>& members, std::string_view name) {
  const Member* exact = nullptr;
  const Member* folded = nullptr;
  for (const auto& m : members) {
    if (m.key == name) {
      exact = &m;
    } else if (equal_fold(m.key, name)) {
      folded = &m;
    }
  }
  return exact ? exact : folded;
}

// Everything of the request but its params, decoded by the JSON layer's rules.
struct RequestHead {
  std::string jsonrpc;
  bj::value id;
  std::string method;
  template <class V>
  static void members(V& v, RequestHead& r) {
    v("jsonrpc", r.jsonrpc);
    v("id", r.id);
    v("method", r.method);
  }
};

}  // namespace

Result<Request> decode_request(std::string_view sent) {
  const std::string mended = mend_lone_surrogates(sent);
  std::string_view line = mended;
  // Everything below indexes the text on the strength of this check. It also refuses a blank line,
  // so `start` is within the text.
  if (auto e = validate(line)) return *e;
  std::size_t start = skip_space(line, 0);
  if (line[start] != '{') {
    return Error("cannot decode " + std::string(kind_at(line[start])) + " into a request object");
  }
  auto members = scan_members(line, start);

  // An exact name wins, otherwise the last name equal but for letter case;
  // duplicates count in the order of the line.
  bj::object head;
  std::string_view id_text;
  for (std::string_view name : {"jsonrpc", "id", "method"}) {
    const Member* m = pick(members, name);
    if (!m) continue;
    auto text = line.substr(m->value.offset, m->value.size);
    bj::error_code ec;
    // Only these three members are built as values; params, which may be large, are just located.
    auto v = bj::parse(text, ec, {}, line_options());
    if (ec) return Error(ec.message());
    // Taken from the text as sent, so that mended escapes do not show up in the echoed id.
    if (name == "id") id_text = sent.substr(m->value.offset, m->value.size);
    // Stored under the expected name, whatever letter case the sender used.
    head[name] = std::move(v);
  }
  auto decoded = json::decode<RequestHead>(head);
  if (!decoded) return std::move(decoded).error();

  Request r;
  r.jsonrpc = std::move(decoded->jsonrpc);
  r.id = std::move(decoded->id);
  // A null id is still a request, answered with a null id; only a line
  // without the member is a notification.
  r.has_id = pick(members, "id") != nullptr;
  if (r.has_id) r.id_json = without_spaces(id_text);
  r.method = std::move(decoded->method);
  // The same position is valid in `sent`; without the member, r.params keeps its default.
  if (const Member* p = pick(members, "params")) r.params = p->value;
  return r;
}

}  // namespace lumavane::ipc
