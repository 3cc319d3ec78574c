#include "stream/authorize.hpp"

#include <boost/url/parse.hpp>

#include "stream/allowed_origins.hpp"
#include "stream/token.hpp"

namespace lumavane::stream {

namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

// The first value of the query key "token", decoded as a form value.
std::string query_token(std::string_view target) {
  auto url = boost::urls::parse_uri_reference(target);
  if (!url) return {};
  auto params = url->params(boost::urls::encoding_opts(true));
  auto it = params.find("token");
  if (it == params.end() || !(*it).has_value) return {};
  return (*it).value;
}

}  // namespace

std::string token_candidate(const http::request_header<>& req) {
  if (auto from_query = query_token(req.target()); !from_query.empty()) return from_query;
  std::string_view header = req[http::field::authorization];
  if (!header.starts_with(bearer_prefix)) return {};
  return std::string(trim_spaces(header.substr(bearer_prefix.size())));
}

bool authorize(const http::request_header<>& req, std::string_view token) {
  if (token.empty()) return false;
  return tokens_equal(token_candidate(req), token);
}

}  // namespace lumavane::stream
