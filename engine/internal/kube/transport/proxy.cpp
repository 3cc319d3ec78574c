#include "kube/transport/proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>

#include "kube/transport/base64.hpp"
#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

Error proxy_error(std::string text) { return Error::from_code(TransportErrc::invalid_config, std::move(text)); }

}  // namespace

std::string host_port(std::string_view host, std::string_view port) {
  std::string out;
  if (host.find(':') != std::string_view::npos) {
    out.append("[").append(host).append("]");
  } else {
    out.append(host);
  }
  out.append(":").append(port);
  return out;
}

Result<ProxyEndpoint> parse_proxy_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return proxy_error("invalid proxy URL");
  const auto& url = *parsed;
  if (url.scheme_id() != boost::urls::scheme::http) {
    return proxy_error("unsupported proxy scheme \"" + std::string(url.scheme()) + "\" (only http is supported)");
  }
  if (!url.encoded_path().empty() && url.encoded_path() != "/") return proxy_error("a proxy URL has no path");
  if (url.has_query() || url.has_fragment()) return proxy_error("a proxy URL has no query or fragment");
  ProxyEndpoint out;
  if (url.host_type() == boost::urls::host_type::ipv6) {
    out.host = url.host_address();
  } else {
    out.host = url.host();
  }
  if (out.host.empty()) return proxy_error("the proxy URL has no host");
  out.port = url.has_port() ? std::string(url.port()) : "80";
  if (url.has_port() && (url.port_number() == 0)) return proxy_error("invalid proxy port");
  if (url.has_userinfo()) {
    std::string credentials = url.user();
    credentials += ":";
    credentials += url.password();
    out.authorization = "Basic " + base64_encode(credentials);
  }
  return out;
}

asio::awaitable<Status> async_proxy_connect(ServerStream::TcpStream& stream, const ProxyEndpoint& proxy,
                                            std::string_view host, std::string_view port) {
  auto target = host_port(host, port);
  http::request<http::empty_body> req{http::verb::connect, target, 11};
  req.set(http::field::host, target);
  if (!proxy.authorization.empty()) req.set(http::field::proxy_authorization, proxy.authorization);
  auto [wec, written] = co_await http::async_write(stream, req, asio::as_tuple(asio::use_awaitable));
  if (wec) co_return Error::from_code(TransportErrc::connect_failed, "proxy CONNECT: " + wec.message());

  boost::beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  // A successful CONNECT answer has no body: the tunnel starts right after it.
  parser.skip(true);
  auto [rec, read] = co_await http::async_read_header(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
  if (rec) co_return Error::from_code(TransportErrc::connect_failed, "proxy CONNECT: " + rec.message());
  auto status = parser.get().result_int();
  if (status / 100 != 2) {
    co_return Error::from_code(TransportErrc::connect_failed, "proxy CONNECT answered " + std::to_string(status) + " " +
                                                                  std::string(parser.get().reason()));
  }
  if (buffer.size() != 0)
    co_return Error::from_code(TransportErrc::connect_failed, "proxy sent data before the tunnel opened");
  co_return Status{};
}

}  // namespace lumavane::kube
