/*
 * Builds complete plain-text responses as values and leaves sending them to the caller. The error
 * answers share one helper, which starts from the given header, fills in status, version, type and
 * body, and settles keep-alive before the payload is prepared. They differ in whether the
 * connection follows the client's wish or is closed regardless.
 */
#include "stream/plain_answers.hpp"

#include <string>

#include <boost/beast/http/rfc7230.hpp>

namespace lumavane::stream {

namespace {

constexpr std::string_view plain_text = "text/plain; charset=utf-8";

PlainResponse plain(unsigned version, bool keep_alive, http::status status, std::string body,
                    http::response_header<> head) {
  // Starting from `head` keeps fields such as CORS, while the status and version it carries are
  // overwritten below.
  PlainResponse res{std::move(head)};
  res.result(status);
  res.version(version);
  res.set(http::field::content_type, plain_text);
  res.set("X-Content-Type-Options", "nosniff");
  res.body() = std::move(body);
  res.keep_alive(keep_alive);
  // Content-Length is derived from the body, so this must come after the body is set.
  res.prepare_payload();
  return res;
}

}  // namespace

bool wants_keep_alive(const http::request_header<>& req) {
  // Tokens compare without regard to case, so "Keep-Alive" and "close, x" are both understood.
  http::token_list connection{req[http::field::connection]};
  if (req.version() >= 11) return !connection.exists("close");
  return connection.exists("keep-alive");
}

PlainResponse plain_error(const http::request_header<>& req, http::status status, std::string_view message,
                          http::response_header<> head) {
  return plain(req.version(), wants_keep_alive(req), status, std::string(message) + "\n", std::move(head));
}

PlainResponse health_ok(const http::request_header<>& req) {
  PlainResponse res{http::status::ok, req.version()};
  res.set(http::field::content_type, plain_text);
  res.body() = "ok";
  res.keep_alive(wants_keep_alive(req));
  res.prepare_payload();
  return res;
}

PlainResponse not_found(const http::request_header<>& req) {
  return plain(req.version(), wants_keep_alive(req), http::status::not_found, "404 page not found\n", {});
}

PlainResponse refused_request(const http::request_header<>& req, std::string_view message) {
  return plain(req.version(), false, http::status::bad_request, std::string(message) + "\n", {});
}

// There is no request to take a version from, so HTTP/1.1 is assumed.
PlainResponse bad_request() { return plain(11, false, http::status::bad_request, "400 Bad Request", {}); }

}  // namespace lumavane::stream
