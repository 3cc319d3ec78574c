/*
 * Measures an echoing port on the loopback address and the CPU use of a process. echo_rate runs
 * sending and receiving as two coroutines on one thread with a loop of its own, while
 * connection_setups uses plain blocking calls, one connection at a time. cpu_seconds is
 * independent of both and reads /proc.
 */
#include "bench_echo.hpp"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include "bench_common.hpp"

namespace lumavane::bench {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

double echo_rate(std::uint16_t port, std::size_t total) {
  asio::io_context io;
  auto op = [&]() -> asio::awaitable<double> {
    using namespace asio::experimental::awaitable_operators;
    tcp::socket socket(io);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    std::vector<char> out(256 * 1024, 'x');
    std::vector<char> in(256 * 1024);
    std::size_t received = 0;
    // Taken once the connection is up, so the rate covers the transfer only.
    auto started = Clock::now();
    auto send = [&]() -> asio::awaitable<void> {
      for (std::size_t sent = 0; sent < total;) {
        std::size_t n = std::min(out.size(), total - sent);
        co_await asio::async_write(socket, asio::buffer(out.data(), n), asio::use_awaitable);
        sent += n;
      }
    };
    auto receive = [&]() -> asio::awaitable<void> {
      while (received < total) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(in), asio::as_tuple(asio::use_awaitable));
        if (ec) throw std::runtime_error("echo ended after " + std::to_string(received) + " bytes: " + ec.message());
        received += n;
      }
    };
    // Both halves must run together: with everything sent first, a large total could fill the
    // buffers on the way while nobody reads the echo, and the transfer would stall. An exception
    // in either half cancels the other and comes out of f.get().
    co_await (send() && receive());
    co_return static_cast<double>(total) / (1024 * 1024) / seconds_since(started);
  };
  auto f = asio::co_spawn(io, op(), asio::use_future);
  io.run();
  return f.get();
}

std::vector<double> connection_setups(std::uint16_t port, int count) {
  asio::io_context io;
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto started = Clock::now();
    tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    s.set_option(tcp::no_delay(true));
    char byte = 'x';
    asio::write(s, asio::buffer(&byte, 1));
    // A connect alone may succeed at the local listener; the returned byte shows that the far end
    // answers.
    asio::read(s, asio::buffer(&byte, 1));
    times.push_back(ms_since(started));
  }
  return times;
}

double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or parentheses, so counting
  // fields starts behind the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  long utime = -1, stime = -1;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      break;
    }
  }
  if (utime < 0 || stime < 0) return -1;
  // At 100 ticks a second, utime 250 and stime 50 give 3.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace lumavane::bench
