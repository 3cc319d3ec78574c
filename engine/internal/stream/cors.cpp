#include "stream/cors.hpp"

#include "stream/allowed_origins.hpp"
#include "stream/plain_answers.hpp"

namespace lumavane::stream {

void setCORSHeaders(http::fields& res, const http::request_header<>& req) {
  auto origin = trim_spaces(req[http::field::origin]);
  if (origin.empty() || !originAllowed(origin)) return;
  res.set(http::field::access_control_allow_origin, origin);
  res.insert(http::field::vary, "Origin");
  res.set(http::field::access_control_allow_methods, "GET, OPTIONS");
  res.set(http::field::access_control_allow_headers, "Content-Type, Authorization");
}

std::optional<http::response<http::string_body>> answer_preflight(const http::request_header<>& req,
                                                                  http::response_header<> cors) {
  if (req.method() != http::verb::options) return std::nullopt;
  if (!originAllowed(req[http::field::origin])) {
    return plain_error(req, http::status::forbidden, "forbidden origin", std::move(cors));
  }
  http::response<http::string_body> res{std::move(cors)};
  res.result(http::status::ok);
  res.version(req.version());
  res.keep_alive(wants_keep_alive(req));
  res.prepare_payload();
  return res;
}

}  // namespace lumavane::stream
