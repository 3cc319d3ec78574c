#include "cluster/networking/dns_lookup.hpp"

#include <ares.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace lumavane::cluster::networking {

namespace asio = boost::asio;

namespace {

constexpr int kTryTimeoutMs = 2000;
constexpr int kTries = 2;

int library_status() {
  static std::once_flag once;
  static int status = ARES_SUCCESS;
  std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
  return status;
}

Result<asio::ip::udp::endpoint> parse_server(const std::string& server) {
  std::string host;
  std::string port;
  if (!server.empty() && server.front() == '[') {
    auto close = server.find(']');
    if (close == std::string::npos || close + 1 >= server.size() || server[close + 1] != ':') {
      return Error("invalid DNS server address \"" + server + "\"");
    }
    host = server.substr(1, close - 1);
    port = server.substr(close + 2);
  } else {
    auto colon = server.rfind(':');
    if (colon == std::string::npos) return Error("invalid DNS server address \"" + server + "\"");
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  unsigned short number = 0;
  auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ec || err != std::errc() || end != port.data() + port.size() || number == 0) {
    return Error("invalid DNS server address \"" + server + "\"");
  }
  return asio::ip::udp::endpoint(address, number);
}

// One lookup: a c-ares channel whose sockets are watched by the strand's
// reactor. Every c-ares call and callback runs on the strand.
class Lookup : public std::enable_shared_from_this<Lookup> {
 public:
  Lookup(asio::any_io_executor executor, asio::ip::udp::endpoint server)
      : strand_(asio::make_strand(executor)), server_(server), timer_(strand_), wake_(strand_) {}

  asio::strand<asio::any_io_executor> strand() const { return strand_; }

  asio::awaitable<Result<std::vector<std::string>>> run(CallContext ctx, std::string host) {
    auto self = shared_from_this();
    if (auto st = start(host); !st) {
      stop();
      co_return Error::wrap(std::move(st).error(), describe(host));
    }
    wake_.expires_at(ctx.deadline().value_or(asio::steady_timer::time_point::max()));
    auto on_cancel = ctx.on_cancel([self] { asio::post(self->strand_, [self] { self->wake_.cancel(); }); });
    while (!finished_ && !ctx.done()) {
      auto [ec] = co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
      if (!ec) break;  // the deadline
    }
    stop();
    if (!finished_) co_return Error::wrap(ctx.err().value_or(deadline_exceeded_error()), describe(host));
    if (!result_) co_return Error::wrap(std::move(result_).error(), describe(host));
    co_return std::move(*result_);
  }

 private:
  struct Watch {
    std::unique_ptr<asio::posix::stream_descriptor> descriptor;
    std::uint64_t id = 0;
    bool want_read = false;
    bool want_write = false;
    bool reading = false;
    bool writing = false;
  };

  std::string describe(const std::string& host) const {
    return "lookup " + host + " on " + server_.address().to_string() + ":" + std::to_string(server_.port());
  }

  Status start(const std::string& host) {
    if (int st = library_status(); st != ARES_SUCCESS) return Error(ares_strerror(st));
    ares_options options{};
    options.flags = ARES_FLAG_IGNTC | ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES;
    options.timeout = kTryTimeoutMs;
    options.tries = kTries;
    char lookups[] = "b";  // DNS only, never the hosts file
    options.lookups = lookups;
    options.sock_state_cb = &Lookup::on_socket_state;
    options.sock_state_cb_data = this;
    const int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB;
    if (int st = ares_init_options(&channel_, &options, mask); st != ARES_SUCCESS) {
      channel_ = nullptr;
      return Error(ares_strerror(st));
    }
    static constexpr ares_socket_functions kFunctions = {&Lookup::open_socket, &Lookup::close_socket,
                                                         &Lookup::connect_socket, &Lookup::receive_from,
                                                         &Lookup::send_vector};
    ares_set_socket_functions(channel_, &kFunctions, this);

    ares_addr_port_node node{};
    if (server_.address().is_v4()) {
      node.family = AF_INET;
      auto bytes = server_.address().to_v4().to_bytes();
      std::memcpy(&node.addr.addr4, bytes.data(), bytes.size());
    } else {
      node.family = AF_INET6;
      auto bytes = server_.address().to_v6().to_bytes();
      std::memcpy(&node.addr.addr6, bytes.data(), bytes.size());
    }
    node.udp_port = server_.port();
    node.tcp_port = server_.port();
    if (int st = ares_set_servers_ports(channel_, &node); st != ARES_SUCCESS) return Error(ares_strerror(st));

    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = ARES_AI_NOSORT;
    ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, &Lookup::on_addrinfo, this);
    arm_timer();
    return {};
  }

  // Closes every socket (through close_socket) and ends the pending waits.
  void stop() {
    if (channel_) {
      auto* channel = channel_;
      ares_destroy(channel);
      channel_ = nullptr;
    }
    timer_.cancel();
    for (auto& [fd, w] : sockets_) {
      w.descriptor->cancel();
      w.descriptor->release();
    }
    sockets_.clear();
  }

  void arm_timer() {
    if (!channel_) return;
    timeval tv{};
    if (!ares_timeout(channel_, nullptr, &tv)) {
      timer_.cancel();
      return;
    }
    timer_.expires_after(std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec));
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || !self->channel_) return;
      ares_process_fd(self->channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      self->arm_timer();
    });
  }

  void arm(int fd) {
    auto it = sockets_.find(fd);
    if (it == sockets_.end()) return;
    auto& w = it->second;
    auto self = shared_from_this();
    if (w.want_read && !w.reading) {
      w.reading = true;
      w.descriptor->async_wait(asio::posix::descriptor_base::wait_read,
                               [self, fd, id = w.id](boost::system::error_code ec) { self->ready(fd, id, ec, true); });
    }
    if (w.want_write && !w.writing) {
      w.writing = true;
      w.descriptor->async_wait(asio::posix::descriptor_base::wait_write,
                               [self, fd, id = w.id](boost::system::error_code ec) { self->ready(fd, id, ec, false); });
    }
  }

  void ready(int fd, std::uint64_t id, boost::system::error_code ec, bool read) {
    auto it = sockets_.find(fd);
    // The socket may have been closed, and its number reused, meanwhile.
    if (it == sockets_.end() || it->second.id != id) return;
    (read ? it->second.reading : it->second.writing) = false;
    if (ec || !channel_) return;
    ares_process_fd(channel_, read ? fd : ARES_SOCKET_BAD, read ? ARES_SOCKET_BAD : fd);
    arm(fd);
    arm_timer();
  }

  static void on_socket_state(void* data, ares_socket_t fd, int readable, int writable) {
    auto* self = static_cast<Lookup*>(data);
    auto it = self->sockets_.find(fd);
    if (it == self->sockets_.end()) return;
    it->second.want_read = readable != 0;
    it->second.want_write = writable != 0;
    self->arm(fd);
  }

  static void on_addrinfo(void* data, int status, int /*timeouts*/, ares_addrinfo* info) {
    auto* self = static_cast<Lookup*>(data);
    if (status == ARES_EDESTRUCTION || self->finished_) {
      if (info) ares_freeaddrinfo(info);
      return;
    }
    if (status != ARES_SUCCESS) {
      self->result_ = Error(ares_strerror(status));
    } else {
      std::vector<std::string> addresses;
      for (auto* node = info ? info->nodes : nullptr; node; node = node->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = nullptr;
        if (node->ai_family == AF_INET) {
          raw = &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
        } else if (node->ai_family == AF_INET6) {
          raw = &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr;
        }
        if (raw && inet_ntop(node->ai_family, raw, text, sizeof text)) addresses.emplace_back(text);
      }
      if (addresses.empty()) {
        self->result_ = Error("no addresses");
      } else {
        self->result_ = std::move(addresses);
      }
    }
    if (info) ares_freeaddrinfo(info);
    self->finished_ = true;
    self->wake_.cancel();
  }

  // Sockets: UDP only, non-blocking, each connected to the one server
  // whatever address c-ares names.
  static ares_socket_t open_socket(int family, int type, int protocol, void* data) {
    auto* self = static_cast<Lookup*>(data);
    if (type != SOCK_DGRAM) {
      errno = EPROTONOSUPPORT;
      return ARES_SOCKET_BAD;
    }
    int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return ARES_SOCKET_BAD;
    Watch w;
    w.descriptor = std::make_unique<asio::posix::stream_descriptor>(self->strand_);
    boost::system::error_code ec;
    w.descriptor->assign(fd, ec);
    if (ec) {
      ::close(fd);
      errno = ec.value();
      return ARES_SOCKET_BAD;
    }
    w.id = ++self->next_id_;
    self->sockets_[fd] = std::move(w);
    return fd;
  }

  static int close_socket(ares_socket_t fd, void* data) {
    auto* self = static_cast<Lookup*>(data);
    if (auto it = self->sockets_.find(fd); it != self->sockets_.end()) {
      it->second.descriptor->cancel();
      it->second.descriptor->release();
      self->sockets_.erase(it);
    }
    return ::close(fd);
  }

  static int connect_socket(ares_socket_t fd, const sockaddr* /*address*/, ares_socklen_t /*length*/, void* data) {
    auto* self = static_cast<Lookup*>(data);
    return ::connect(fd, self->server_.data(), static_cast<socklen_t>(self->server_.size()));
  }

  static ares_ssize_t receive_from(ares_socket_t fd, void* buffer, size_t length, int flags, sockaddr* from,
                                   ares_socklen_t* from_length, void* /*data*/) {
    return ::recvfrom(fd, buffer, length, flags, from, from_length);
  }

  static ares_ssize_t send_vector(ares_socket_t fd, const iovec* vectors, int count, void* /*data*/) {
    return ::writev(fd, vectors, count);
  }

  asio::strand<asio::any_io_executor> strand_;
  asio::ip::udp::endpoint server_;
  asio::steady_timer timer_;
  asio::steady_timer wake_;
  ares_channel channel_ = nullptr;
  std::map<int, Watch> sockets_;
  std::uint64_t next_id_ = 0;
  bool finished_ = false;
  Result<std::vector<std::string>> result_ = Error("no answer");
};

}  // namespace

asio::awaitable<Result<std::vector<std::string>>> async_resolve_with_dns_server(CallContext ctx, std::string server,
                                                                                std::string host) {
  auto endpoint = parse_server(server);
  if (!endpoint) co_return std::move(endpoint).error();
  auto executor = co_await asio::this_coro::executor;
  auto lookup = std::make_shared<Lookup>(executor, *endpoint);
  auto strand = lookup->strand();
  co_return co_await asio::co_spawn(strand, lookup->run(std::move(ctx), std::move(host)), asio::use_awaitable);
}

}  // namespace lumavane::cluster::networking
