#pragma once
// A blocking HTTP client for tests of the stream server: raw request texts
// (so headers are exactly as written), whole answers, and event streams read
// piece by piece. Every read has a time limit.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace lumavane::stream::testing {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

class HttpTestClient {
 public:
  // Connects to 127.0.0.1:`port`; connected() tells whether it worked.
  explicit HttpTestClient(int port);
  bool connected() const { return connected_; }

  void send(std::string_view raw_request);
  // "GET <target> HTTP/1.1" with a Host header and `extra_headers` (each
  // line ending in "\r\n").
  void send_get(std::string_view target, std::string_view extra_headers = {}, std::string_view method = "GET");

  // One whole answer; none when the connection ended or the time ran out.
  std::optional<http::response<http::string_body>> read_response(std::chrono::milliseconds limit = 5s);

  // The header of a streamed answer; its body is then read with read_until.
  std::optional<http::response_header<>> read_header(std::chrono::milliseconds limit = 5s);
  // Reads body bytes until the body read so far contains `needle`; the whole
  // body so far, or none on end of connection or time-out.
  std::optional<std::string> read_until(std::string_view needle, std::chrono::milliseconds limit = 5s);
  // Body bytes received so far.
  const std::string& body() const;

  // True when the server closes the connection within `limit`.
  bool closed_by_server(std::chrono::milliseconds limit = 5s);

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::string_body>> parser_;
  bool connected_ = false;
};

}  // namespace lumavane::stream::testing
