// A loopback front of a TCP server that passes bytes both ways, for tests
// that take the server away from one client without a clock: cut() closes
// every connection it relays, and until restore() it closes new ones at
// once, as a server that went away would. hold() stops passing bytes while
// every connection stays open and new ones are accepted, as a dropped VPN,
// a sleeping laptop or a NAT that forgot the connection look from the
// client; release() passes what was held back and goes on.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace lumavane::test_cluster {

class SeverableRelay {
  using tcp = boost::asio::ip::tcp;

 public:
  SeverableRelay(const std::string& host, unsigned short port)
      : upstream_(boost::asio::ip::make_address(host), port),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SeverableRelay() {
    io_.stop();
    thread_.join();
  }
  SeverableRelay(const SeverableRelay&) = delete;
  SeverableRelay& operator=(const SeverableRelay&) = delete;

  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  // Connections accepted so far.
  std::size_t accepted() const { return accepted_.load(); }

  // Returns once every relayed connection is closed.
  void cut() {
    on_loop([this] {
      cut_ = true;
      for (auto& held : relayed_) {
        if (auto pair = held.lock()) pair->close();
      }
      relayed_.clear();
    });
  }
  void restore() {
    on_loop([this] { cut_ = false; });
  }
  void hold() {
    on_loop([this] { held_ = true; });
  }
  void release() {
    on_loop([this] {
      held_ = false;
      auto parked = std::move(parked_);
      parked_.clear();
      for (auto& go_on : parked) go_on();
    });
  }

 private:
  // One client's connection and its own to the server, on the loop only.
  struct Pair : std::enable_shared_from_this<Pair> {
    Pair(tcp::socket c, boost::asio::io_context& io, SeverableRelay& r) : client(std::move(c)), server(io), relay(r) {}
    void close() {
      boost::system::error_code ignored;
      client.close(ignored);
      server.close(ignored);
    }
    void pass(tcp::socket& from, tcp::socket& to, std::array<char, 65536>& buffer) {
      from.async_read_some(boost::asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](
                                                            boost::system::error_code ec, std::size_t n) {
        if (ec) return self->close();
        auto forward = [self, &from, &to, &buffer, n] {
          boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n),
                                   [self, &from, &to, &buffer](boost::system::error_code ec, std::size_t) {
                                     if (ec) return self->close();
                                     self->pass(from, to, buffer);
                                   });
        };
        // Held back: read no further on this side until released.
        if (self->relay.held_) return self->relay.parked_.push_back(std::move(forward));
        forward();
      });
    }
    tcp::socket client, server;
    SeverableRelay& relay;
    std::array<char, 65536> up{}, down{};
  };

  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      accept();
      ++accepted_;
      if (cut_) return;  // the socket closes as it goes
      auto pair = std::make_shared<Pair>(std::move(socket), io_, *this);
      std::erase_if(relayed_, [](const std::weak_ptr<Pair>& held) { return held.expired(); });
      relayed_.push_back(pair);
      auto open = [this, pair] {
        pair->server.async_connect(upstream_, [this, pair](boost::system::error_code ec) {
          if (ec || cut_) return pair->close();
          pair->pass(pair->client, pair->server, pair->up);
          pair->pass(pair->server, pair->client, pair->down);
        });
      };
      if (held_) return parked_.push_back(std::move(open));
      open();
    });
  }

  template <class F>
  void on_loop(F f) {
    std::promise<void> done;
    boost::asio::post(io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }

  boost::asio::io_context io_;
  tcp::endpoint upstream_;
  tcp::acceptor acceptor_;
  std::vector<std::weak_ptr<Pair>> relayed_;  // on the loop only
  bool cut_ = false;                          // on the loop only
  bool held_ = false;                         // on the loop only
  std::atomic<std::size_t> accepted_{0};
  std::vector<std::function<void()>> parked_;  // what waits for release(), on the loop only
  std::thread thread_;
};

}  // namespace lumavane::test_cluster
