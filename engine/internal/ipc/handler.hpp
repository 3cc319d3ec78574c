#pragma once
// What a method handler of the line server is: the raw params text in, a
// result value or an error out.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "ipc/rpc_error.hpp"

namespace lumavane::ipc {

// A result already in its compact JSON form, in pieces that follow one
// another: a list of thousands of rows is held once, as its text, and moves
// into the reply line without a copy. The text must be one JSON value.
struct JsonText {
  std::vector<std::string> pieces;
};

struct HandlerReply {
  // Sent when there is no error; a reply without one carries "result": null.
  std::optional<boost::json::value> result;
  std::optional<RPCError> error;
  // Sent in place of `result` when set.
  std::optional<JsonText> result_text;

  static HandlerReply with_result(boost::json::value v) { return {std::move(v), std::nullopt, std::nullopt}; }
  static HandlerReply with_text(JsonText t) { return {std::nullopt, std::nullopt, std::move(t)}; }
  static HandlerReply with_error(RPCError e) { return {std::nullopt, std::move(e), std::nullopt}; }
};

// Runs on a strand of its own, so timers and bounded() are safe inside it.
using HandlerFunc = std::function<boost::asio::awaitable<HandlerReply>(std::string params)>;

}  // namespace lumavane::ipc
