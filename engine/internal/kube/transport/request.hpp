#pragma once
// One request to the API server and its answer. The answer's body is read
// incrementally, under the same call context as the request (whose time
// limit therefore covers the body too); reading it to the end hands the
// connection back to the pool.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"
#include "kube/transport/transport_config.hpp"

namespace lumavane::kube {

namespace http = boost::beast::http;

struct Request {
  // Method, target (path and query on the server; the transport adds the
  // configured path prefix), headers and body. Wrappers add headers here.
  http::request<http::string_body> message;
  // Connect only: nothing is sent; the reply carries the connected stream for
  // an upgrade that its caller performs itself.
  bool upgrade = false;
  // The request-time credential used, set by the credential wrapper; its
  // client certificate, when it has one, selects the connection's identity.
  std::shared_ptr<const Credential> credential;
  // A probe of the server's readiness: its sender judges its outcome (the
  // observer is not told), and it is not held behind the client's rate
  // limit, since it asks whether the server answers, not how busy we are.
  bool probe = false;
};

class ServerStream;
class ResponseBodyReader;

class Reply {
 public:
  Reply();
  Reply(http::response_header<> header, std::unique_ptr<ResponseBodyReader> body);
  explicit Reply(std::unique_ptr<ServerStream> upgraded);
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  ~Reply();

  unsigned status() const { return header_.result_int(); }
  const http::response_header<>& header() const { return header_; }

  // Reads the next piece of the body into `buffer`; 0 means the body ended.
  boost::asio::awaitable<Result<std::size_t>> async_read_some(boost::asio::mutable_buffer buffer);
  // Reads the rest of the body, failing with TransportErrc::body_too_large
  // beyond `limit` bytes.
  boost::asio::awaitable<Result<std::string>> async_read_all(std::size_t limit);
  bool body_done() const;
  // A body that brings no bytes for `limit` fails as unanswered (a watch
  // whose server sends bookmarks at a known pace).
  void limit_silence(std::chrono::steady_clock::duration limit);

  // The credential the request was sent with (for invalidation after a 401).
  std::shared_ptr<const Credential> credential;

  // For upgrade requests: the connected stream; null otherwise.
  std::unique_ptr<ServerStream> take_upgraded_stream();

 private:
  http::response_header<> header_;
  std::unique_ptr<ResponseBodyReader> body_;
  std::unique_ptr<ServerStream> upgraded_;
};

}  // namespace lumavane::kube
