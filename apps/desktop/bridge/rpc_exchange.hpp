#pragma once
// "/api/rpc" without I/O: the request body {method, params} in, and the
// supervisor's outcome out as the HTTP answer the interface reads.

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lumavane::bridge {

struct RpcCall {
  std::string method;
  std::optional<boost::json::value> params;  // none for absent or null
};

struct RpcAnswer {
  unsigned status;
  std::string body;  // JSON text
};

// A call, or the answer that refuses the body.
std::variant<RpcCall, RpcAnswer> parse_rpc_body(std::string_view body);

// `result_json`: the result's compact JSON text, written into the answer where it lies.
RpcAnswer answer_result(std::string result_json);

// The supervisor's failure text: an engine error object passes on as the
// "error" member; a text of the desktop side becomes {"message": text}.
RpcAnswer answer_failure(std::string_view failure_text);

}  // namespace lumavane::bridge
