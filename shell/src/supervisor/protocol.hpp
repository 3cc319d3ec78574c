#pragma once
// The desktop side of the engine's JSON-RPC line protocol, without I/O: the
// request line that goes out, and what one line of engine output means.

#include "config.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumavane::supervisor {

// {"id":..,"jsonrpc":"2.0","method":..,"params":..}; params null when none were given.
std::string build_request_line(std::uint64_t id, std::string_view method,
                               const std::optional<boost::json::value>& params);

// Key of a pending request: the decimal text of its id.
std::string id_key(std::uint64_t id);

struct RpcReply {
  bool ok = true;  // false: `json` is the engine's "error" member
  // The "result" ("null" when absent) or the "error", as compact JSON text
  // with sorted members, with room after it for the answer written around it.
  std::string json = "null";
};

// A reply to match against the pending table.
struct ReplyLine {
  std::string key;
  RpcReply reply;
};

// A notification to pass on as window events.
struct NotificationLine {
  std::string method;
  std::string event_name;      // the method with every "." as ":"
  boost::json::value params;   // null when the message has none
  boost::json::value message;  // the whole message
};

// A line that is not JSON: the warning to log.
struct MalformedLine {
  std::string warning;
};

// Blank lines, non-objects, empty objects, id-null messages without a method.
struct IgnoredLine {};

using EngineLine = std::variant<IgnoredLine, MalformedLine, ReplyLine, NotificationLine>;

// Classifies one line of the engine's standard output (line terminator removed).
// Every value in the result has its object members sorted by name; a reply's
// value is never parsed into a tree.
EngineLine classify_engine_line(std::string_view line);

// "." becomes ":" in window event names ("pods.changed" gives "pods:changed").
std::string event_name_for(std::string_view method);

// Methods whose engine deadline is longer than the common limit get theirs
// plus a margin, so the desktop does not give up while the engine works. The
// table is apps/desktop/lib/ipc/request-limits.json, which browser mode reads too.
Duration request_timeout_for(std::string_view method, Duration common_timeout);

}  // namespace lumavane::supervisor
