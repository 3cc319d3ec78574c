#pragma once
// What a method handler of the line server is: the raw params text in, a
// result value or an error out.

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "ipc/rpc_error.hpp"

namespace lumavane::ipc {

struct HandlerReply {
  // Sent when there is no error; a reply without one carries "result": null.
  std::optional<boost::json::value> result;
  std::optional<RPCError> error;

  static HandlerReply with_result(boost::json::value v) { return {std::move(v), std::nullopt}; }
  static HandlerReply with_error(RPCError e) { return {std::nullopt, std::move(e)}; }
};

// Runs on a strand of its own, so timers and bounded() are safe inside it.
using HandlerFunc = std::function<boost::asio::awaitable<HandlerReply>(std::string params)>;

}  // namespace lumavane::ipc
