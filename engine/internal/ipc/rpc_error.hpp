#pragma once
// The error object of every method of the engine, as it goes on the wire.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::ipc {

// JSON-RPC codes are integers; the engine's own codes ("K8S_FORBIDDEN") are strings.
using RPCErrorCode = std::variant<std::int64_t, std::string>;

namespace codes {
inline constexpr std::int64_t parse_error = -32700;
inline constexpr std::int64_t invalid_request = -32600;
inline constexpr std::int64_t method_not_found = -32601;
inline constexpr std::int64_t invalid_params = -32602;
inline constexpr std::int64_t internal_error = -32603;

// The engine's own codes.
inline constexpr std::string_view connection_failed = "K8S_CONNECTION_FAILED";
// A write refused because the object changed meanwhile or already exists (409).
inline constexpr std::string_view conflict = "K8S_CONFLICT";
inline constexpr std::string_view forbidden = "K8S_FORBIDDEN";
inline constexpr std::string_view not_found = "K8S_NOT_FOUND";
inline constexpr std::string_view unauthorized = "K8S_UNAUTHORIZED";
// A module method registered without its service.
inline constexpr std::string_view engine_unavailable = "ENGINE_UNAVAILABLE";
}  // namespace codes

struct RPCError {
  RPCError() = default;
  RPCError(RPCErrorCode c, std::string m, bool r = false, boost::json::object d = {})
      : code(std::move(c)), message(std::move(m)), retryable(r), details(std::move(d)) {}

  RPCErrorCode code;
  std::string message;
  // Written only when true.
  bool retryable = false;
  // Written only when it holds members.
  boost::json::object details;
};

bool operator==(const RPCError& a, const RPCError& b);

// {"code","message"} and, when set, "retryable" and "details".
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const RPCError& e);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const RPCErrorCode& code);

}  // namespace lumavane::ipc
