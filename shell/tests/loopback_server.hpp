#pragma once
// A loopback HTTP server for the window tests' pages: it records the Origin
// of every request and keeps what a page POSTs to /report; /events and /ws
// answer an event stream and a WebSocket, anything else a short text.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumavane::testing {

// A loopback server that records the Origin of every request and the page's report.
class LoopbackServer {
  using tcp = boost::asio::ip::tcp;

 public:
  LoopbackServer() : acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stopping_ = true;
    boost::system::error_code ec;
    tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  std::optional<boost::json::object> wait_for_report(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return report_.has_value(); });
    auto report = std::move(report_);
    report_.reset();
    return report;
  }
  std::map<std::string, std::string> origins() {
    std::lock_guard lock(mutex_);
    return origins_;
  }

 private:
  void serve() {
    while (!stopping_) {
      tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) break;
      std::thread([this, s = std::move(socket)]() mutable { handle(std::move(s)); }).detach();
    }
  }

  void handle(tcp::socket socket) {
    boost::beast::error_code ec;
    boost::beast::flat_buffer buffer;
    boost::beast::http::request<boost::beast::http::string_body> request;
    boost::beast::http::read(socket, buffer, request, ec);
    if (ec) return;
    const std::string target(request.target());
    const std::string origin(request[boost::beast::http::field::origin]);
    {
      std::lock_guard lock(mutex_);
      origins_[target] = origin.empty() ? "(none)" : origin;
    }
    if (boost::beast::websocket::is_upgrade(request)) {
      boost::beast::websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept(request, ec);
      if (!ec) ws.write(boost::asio::buffer(std::string("socket says hi")), ec);
      ws.read(buffer, ec);
      return;
    }
    boost::beast::http::response<boost::beast::http::string_body> response(boost::beast::http::status::ok,
                                                                           request.version());
    response.set(boost::beast::http::field::access_control_allow_origin, origin.empty() ? "*" : origin);
    if (target == "/events") {
      response.set(boost::beast::http::field::content_type, "text/event-stream");
      response.body() = "data: event says hi\n\n";
    } else if (target == "/report") {
      boost::json::error_code parse_error;
      auto parsed = boost::json::parse(request.body(), parse_error);
      std::lock_guard lock(mutex_);
      if (!parse_error && parsed.is_object()) report_ = parsed.get_object();
      changed_.notify_all();
    } else {
      response.body() = "fetch says hi";
    }
    response.prepare_payload();
    boost::beast::http::write(socket, response, ec);
    if (target == "/events") std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<boost::json::object> report_;
  std::map<std::string, std::string> origins_;
};

}  // namespace lumavane::testing
