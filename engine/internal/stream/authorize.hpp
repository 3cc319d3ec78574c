#pragma once
// The token check of the stream endpoints. The token comes from the query key
// "token" or, only when that is empty, from an Authorization header that
// begins with exactly "Bearer ".

#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>

namespace lumavane::stream {

namespace http = boost::beast::http;

// The candidate the request offers; empty when it offers none.
std::string token_candidate(const http::request_header<>& req);

// False whenever the server has no token.
bool authorize(const http::request_header<>& req, std::string_view token);

}  // namespace lumavane::stream
