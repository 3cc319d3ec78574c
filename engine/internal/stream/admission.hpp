#pragma once
// What the server decides about a request before any handler sees it: a
// refusal, or the route of its path. No I/O, so every request head can be
// put through it.

#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>

#include "stream/plain_answers.hpp"

namespace lumavane::stream {

enum class Route { health, events, logs, exec, not_found };

// Exact paths, any method.
Route route_for(std::string_view path);

struct Admission {
  Route route = Route::not_found;
  // Set when the request is answered with it and goes no further.
  std::optional<PlainResponse> refusal;
};

// 400 for a target that is not in origin form or in absolute form naming
// one of the server's own hosts, and for more than one Host or Origin
// header; 403 for a Host header that is not one of the server's own names
// (`local` is the address the connection reached).
Admission admit_request(const http::request_header<>& req, const boost::asio::ip::tcp::endpoint& local);

}  // namespace lumavane::stream
