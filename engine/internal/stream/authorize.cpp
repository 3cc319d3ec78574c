#include "stream/authorize.hpp"

#include "stream/allowed_origins.hpp"
#include "stream/query_values.hpp"
#include "stream/token.hpp"

namespace lumavane::stream {

namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

}  // namespace

std::string token_candidate(const http::request_header<>& req) {
  if (auto from_query = QueryValues(req.target()).get("token"); !from_query.empty()) return from_query;
  std::string_view header = req[http::field::authorization];
  if (!header.starts_with(bearer_prefix)) return {};
  return std::string(trim_spaces(header.substr(bearer_prefix.size())));
}

bool authorize(const http::request_header<>& req, std::string_view token) {
  if (token.empty()) return false;
  return tokens_equal(token_candidate(req), token);
}

}  // namespace lumavane::stream
