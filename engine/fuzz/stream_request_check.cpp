#include "stream_request_check.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "stream/admission.hpp"
#include "stream/allowed_origins.hpp"
#include "stream/authorize.hpp"
#include "stream/cors.hpp"
#include "stream/host_check.hpp"
#include "stream/log_request.hpp"
#include "stream/query_values.hpp"
#include "stream/request_target.hpp"

namespace lumavane::fuzz {

namespace http = boost::beast::http;
namespace stream = lumavane::stream;

namespace {

// The server's own header limit.
constexpr std::uint32_t header_limit = 64 * 1024;

std::optional<http::request_header<>> read_head(std::string_view bytes) {
  http::request_parser<http::empty_body> parser;
  parser.header_limit(header_limit);
  parser.eager(false);
  boost::system::error_code ec;
  while (!bytes.empty() && !parser.is_header_done()) {
    auto used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || used == 0) return std::nullopt;
    bytes.remove_prefix(used);
  }
  if (!parser.is_header_done()) return std::nullopt;
  return parser.get().base();
}

}  // namespace

std::optional<std::string> check_stream_request(std::string_view head) {
  auto req = read_head(head);
  if (!req) return std::nullopt;
  const boost::asio::ip::tcp::endpoint local(boost::asio::ip::make_address("127.0.0.1"), 4000);
  auto admission = stream::admit_request(*req, local);
  const auto target = stream::parse_request_target(req->target());

  if (admission.refusal) {
    const auto status = admission.refusal->result();
    if (status != http::status::bad_request && status != http::status::forbidden) return "refused with another status";
    if (status == http::status::bad_request && admission.refusal->keep_alive()) return "a 400 keeps the connection";
    if (admission.route != stream::Route::not_found) return "a refused request has a route";
    return std::nullopt;
  }
  if (!target) return "admitted a target that is not in origin or absolute form";
  if (req->target().find('#') != std::string_view::npos) return "admitted a fragment";
  if (target->absolute && !stream::hostAllowed(target->authority, local)) return "admitted a foreign authority";
  if (req->count(http::field::host) != 1) return "admitted without exactly one Host header";
  if (req->count(http::field::origin) > 1) return "admitted two Origin headers";
  if (!stream::hostAllowed((*req)[http::field::host], local)) return "admitted a foreign Host";
  if (admission.route != stream::route_for(target->path)) return "routed by something other than the path";
  if (admission.route == stream::Route::health || admission.route == stream::Route::not_found) return std::nullopt;

  // What every stream endpoint does before its work.
  http::response_header<> cors;
  stream::setCORSHeaders(cors, *req);
  if (cors.count(http::field::access_control_allow_origin) != 0 &&
      !stream::originAllowed((*req)[http::field::origin])) {
    return "CORS headers for a foreign origin";
  }
  if (auto preflight = stream::answer_preflight(*req, cors)) {
    if (req->method() != http::verb::options) return "a preflight answer to another method";
  }
  const auto candidate = stream::token_candidate(*req);
  const bool granted = stream::authorize(*req, stream_fuzz_token);
  if (granted != (candidate == stream_fuzz_token)) return "the token check disagrees with its candidate";
  if (stream::authorize(*req, "")) return "granted without a server token";
  if (granted) {
    const auto from_query = stream::form_value(target->query, "token");
    const bool by_query = from_query && *from_query == stream_fuzz_token;
    const bool by_header = (!from_query || from_query->empty()) &&
                           std::string_view((*req)[http::field::authorization]).starts_with("Bearer ");
    if (!by_query && !by_header) return "granted without the token in the query or a Bearer header";
  }
  const auto logs = stream::read_log_request(stream::QueryValues(req->target()));
  if (logs.tail_lines <= 0) return "a log request without a positive tail";
  return std::nullopt;
}

}  // namespace lumavane::fuzz
