#pragma once
// The server's fixed plain-text answers.

#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace lumavane::stream {

namespace http = boost::beast::http;

using PlainResponse = http::response<http::string_body>;

// Whether the client wants the connection kept after this request: the
// HTTP/1.1 default unless "Connection: close", for HTTP/1.0 only with
// "Connection: keep-alive".
bool wants_keep_alive(const http::request_header<>& req);

// Status, a plain-text content type and `message` with a line feed as body;
// headers already in `head` (CORS) are kept.
PlainResponse plain_error(const http::request_header<>& req, http::status status, std::string_view message,
                          http::response_header<> head = {});

// "/healthz": 200 and the two bytes "ok".
PlainResponse health_ok(const http::request_header<>& req);

// Any path without a route.
PlainResponse not_found(const http::request_header<>& req);

// A request that could not be read as HTTP; the connection closes after it.
PlainResponse bad_request();

// 400 with `message` for a request that was read but is not acceptable; the
// connection closes after it.
PlainResponse refused_request(const http::request_header<>& req, std::string_view message);

}  // namespace lumavane::stream
