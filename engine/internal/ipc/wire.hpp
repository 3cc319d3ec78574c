#pragma once
// The JSON-RPC records of the line protocol and their encoding: every line
// leaves the engine as compact JSON followed by one line feed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "ipc/handler.hpp"
#include "ipc/rpc_error.hpp"

namespace lumavane::ipc {

inline constexpr std::string_view jsonrpc_version = "2.0";

// Deepest nesting accepted in a request line and written in a reply. Both the
// reader and the writer recurse per level, so the limit keeps them off the
// end of the stack.
inline constexpr std::size_t max_json_depth = 1000;

// A byte range of the input line.
struct Span {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// One input line, decoded.
struct Request {
  std::string jsonrpc;
  // Null both when the line has no id and when it is null.
  boost::json::value id;
  // The line has an "id" member, null included: only a line without one is
  // a notification.
  bool has_id = false;
  // The id as the reply writes it: its text in the line without the spaces
  // between tokens, so numbers never pass through a double.
  std::string id_json = "null";
  std::string method;
  // Where the raw text of "params" sits in the line; empty when the member is absent.
  Span params;
};

// One reply line. With `error` set the result is left out; otherwise the
// result is written, null when the handler gave none.
struct Response {
  // JSON text of the request's id ("null" when it had none).
  std::string id = "null";
  std::optional<boost::json::value> result;
  std::optional<RPCError> error;
  // The result as text, written as it is in place of `result`.
  std::optional<JsonText> result_text;
};

struct Notification {
  std::string method;
  boost::json::value params;
};

// One encoded line, line feed included, held in pieces of about a megabyte:
// a large reply is written straight into them in one pass, never into one
// buffer that doubles (and is copied) as it grows.
class EncodedLine {
 public:
  static constexpr std::size_t piece_size = 1 << 20;

  EncodedLine() = default;
  explicit EncodedLine(std::string whole);

  // The pieces in order, for one gathered write.
  std::vector<std::string_view> pieces() const;
  std::size_t size() const;
  // The line as one string.
  std::string text() const;

 private:
  friend class LineWriter;
  std::vector<std::string> pieces_;
};

// Compact JSON of `v`; fails when it nests deeper than max_json_depth or
// cannot be written at all.
Result<std::string> encode_value(const boost::json::value& v);

// The whole line, line feed included.
Result<EncodedLine> encode_line(Response r);
Result<EncodedLine> encode_line(const Notification& n);

}  // namespace lumavane::ipc
