#include "stream/admission.hpp"

#include "stream/host_check.hpp"
#include "stream/request_target.hpp"

namespace lumavane::stream {

Route route_for(std::string_view path) {
  if (path == "/healthz") return Route::health;
  if (path == "/api/stream/events") return Route::events;
  if (path == "/api/stream/logs") return Route::logs;
  if (path == "/api/stream/exec") return Route::exec;
  return Route::not_found;
}

Admission admit_request(const http::request_header<>& req, const boost::asio::ip::tcp::endpoint& local) {
  Admission out;
  auto refuse = [&](http::status status, std::string_view message) {
    out.refusal =
        status == http::status::bad_request ? refused_request(req, message) : plain_error(req, status, message);
    return out;
  };
  const auto target = parse_request_target(req.target());
  if (!target) return refuse(http::status::bad_request, "invalid request target");
  // A target naming a host says where the client meant to go, like Host.
  if (target->absolute && !hostAllowed(target->authority, local)) {
    return refuse(http::status::bad_request, "request target names another host");
  }
  // Two of them leave open which one a check read and which one a peer acts on.
  if (req.count(http::field::host) > 1) return refuse(http::status::bad_request, "more than one Host header");
  if (req.count(http::field::origin) > 1) return refuse(http::status::bad_request, "more than one Origin header");
  if (!hostAllowed(req[http::field::host], local)) return refuse(http::status::forbidden, "host not allowed");
  out.route = route_for(target->path);
  return out;
}

}  // namespace lumavane::stream
