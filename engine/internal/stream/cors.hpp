#pragma once
// CORS for the server-sent-event endpoints: headers only for the trusted
// origins, and the preflight answer, which needs no token.

#include <optional>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace lumavane::stream {

namespace http = boost::beast::http;

// The first step of every stream endpoint: sets the four CORS headers on
// `res` when the request's trimmed Origin is present and allowed, else nothing.
void setCORSHeaders(http::fields& res, const http::request_header<>& req);

// The answer to an OPTIONS request (200 without body when the origin is
// allowed or absent, else 403 "forbidden origin"), carrying `cors`; none for
// any other method.
std::optional<http::response<http::string_body>> answer_preflight(const http::request_header<>& req,
                                                                  http::response_header<> cors);

}  // namespace lumavane::stream
