#include "stream/testing/http_test_client.hpp"

#include <array>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

namespace lumavane::stream::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

template <class Start>
boost::system::error_code run_with_limit(asio::io_context& io, beast::tcp_stream& stream,
                                         std::chrono::milliseconds limit, Start start) {
  boost::system::error_code result = asio::error::would_block;
  stream.expires_after(limit);
  start([&](boost::system::error_code ec, std::size_t) { result = ec; });
  io.restart();
  io.run();
  return result;
}

}  // namespace

HttpTestClient::HttpTestClient(int port) : stream_(io_) {
  boost::system::error_code ec;
  stream_.socket().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  connected_ = !ec;
}

void HttpTestClient::send(std::string_view raw_request) {
  boost::system::error_code ec;
  asio::write(stream_.socket(), asio::buffer(raw_request), ec);
}

void HttpTestClient::send_get(std::string_view target, std::string_view extra_headers, std::string_view method) {
  std::string request;
  request.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  request.append(extra_headers).append("\r\n");
  send(request);
}

std::optional<http::response<http::string_body>> HttpTestClient::read_response(std::chrono::milliseconds limit) {
  http::response_parser<http::string_body> parser;
  auto ec = run_with_limit(io_, stream_, limit,
                           [&](auto handler) { http::async_read(stream_, buffer_, parser, std::move(handler)); });
  if (ec) return std::nullopt;
  return parser.release();
}

std::optional<http::response_header<>> HttpTestClient::read_header(std::chrono::milliseconds limit) {
  parser_.emplace();
  parser_->body_limit(boost::none);
  auto ec = run_with_limit(io_, stream_, limit, [&](auto handler) {
    http::async_read_header(stream_, buffer_, *parser_, std::move(handler));
  });
  if (ec) return std::nullopt;
  return parser_->get().base();
}

std::optional<std::string> HttpTestClient::read_until(std::string_view needle, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (body().find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::nullopt;
    auto ec = run_with_limit(io_, stream_, left, [&](auto handler) {
      http::async_read_some(stream_, buffer_, *parser_, std::move(handler));
    });
    if (ec && body().find(needle) == std::string::npos) return std::nullopt;
  }
  return body();
}

const std::string& HttpTestClient::body() const {
  static const std::string none;
  return parser_ ? parser_->get().body() : none;
}

bool HttpTestClient::closed_by_server(std::chrono::milliseconds limit) {
  std::array<char, 4096> scratch{};
  for (;;) {
    auto ec = run_with_limit(io_, stream_, limit,
                             [&](auto handler) { stream_.async_read_some(asio::buffer(scratch), std::move(handler)); });
    if (ec == beast::error::timeout) return false;
    if (ec) return true;
  }
}

}  // namespace lumavane::stream::testing
