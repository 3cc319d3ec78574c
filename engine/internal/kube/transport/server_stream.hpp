#pragma once
// One connected byte stream to an API server: TLS over TCP for "https"
// servers, plain TCP for "http" ones (such as a local `kubectl proxy`). It is
// a Beast/Asio AsyncStream, so HTTP and WebSocket layers can run on it, and
// the upgraded container streams take it over whole.

#include <cstddef>
#include <memory>

#include <boost/asio/async_result.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace lumavane::kube {

class ServerStream {
 public:
  using TcpStream = boost::beast::tcp_stream;
  using TlsStream = boost::asio::ssl::stream<TcpStream>;
  using executor_type = TcpStream::executor_type;

  explicit ServerStream(std::unique_ptr<TcpStream> plain) : plain_(std::move(plain)) {}
  explicit ServerStream(std::unique_ptr<TlsStream> tls) : tls_(std::move(tls)) {}
  ServerStream(ServerStream&&) noexcept = default;
  ServerStream& operator=(ServerStream&&) noexcept = default;

  executor_type get_executor() noexcept { return tcp().get_executor(); }
  bool is_tls() const { return tls_ != nullptr; }
  TcpStream& tcp() { return tls_ ? tls_->next_layer() : *plain_; }
  // The TLS layer, or null for a plain connection.
  TlsStream* tls() { return tls_.get(); }

  template <class MutableBufferSequence, class Token>
  auto async_read_some(const MutableBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const MutableBufferSequence& b) {
          if (tls_) {
            tls_->async_read_some(b, std::move(handler));
          } else {
            plain_->async_read_some(b, std::move(handler));
          }
        },
        token, buffers);
  }

  template <class ConstBufferSequence, class Token>
  auto async_write_some(const ConstBufferSequence& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const ConstBufferSequence& b) {
          if (tls_) {
            tls_->async_write_some(b, std::move(handler));
          } else {
            plain_->async_write_some(b, std::move(handler));
          }
        },
        token, buffers);
  }

  // Closes the socket at once, without a TLS close_notify: used for
  // connections abandoned mid-exchange or dropped from the pool.
  void close() {
    boost::beast::error_code ignored;
    tcp().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    tcp().socket().close(ignored);
  }

 private:
  std::unique_ptr<TcpStream> plain_;
  std::unique_ptr<TlsStream> tls_;
};

// Hooks so that a Beast WebSocket stream can run over a ServerStream: closing
// the socket on failure, and the orderly teardown.
inline void beast_close_socket(ServerStream& s) { s.close(); }

inline void teardown(boost::beast::role_type role, ServerStream& s, boost::beast::error_code& ec) {
  if (s.tls()) {
    boost::beast::teardown(role, *s.tls(), ec);
  } else {
    boost::beast::teardown(role, s.tcp(), ec);
  }
}

template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, ServerStream& s, TeardownHandler&& handler) {
  if (s.tls()) {
    boost::beast::async_teardown(role, *s.tls(), std::forward<TeardownHandler>(handler));
  } else {
    boost::beast::async_teardown(role, s.tcp(), std::forward<TeardownHandler>(handler));
  }
}

}  // namespace lumavane::kube
