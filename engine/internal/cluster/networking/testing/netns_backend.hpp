#pragma once
// An HTTP backend the API server's service proxy will dial: the proxy
// refuses loopback addresses, so the backend listens in a network namespace
// of its own, joined to this one by a veth pair, on an address that a Pod
// of the test may claim. Needs root; `error()` says why it could not be made.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumavane::networking_it {

class NetnsBackend {
 public:
  static constexpr int kPort = 8080;
  static constexpr const char* kBody = "probe-ok";

  NetnsBackend() {
    // Every test process gets its own namespace, link names and /30 block.
    const unsigned id = static_cast<unsigned>(::getpid()) % 16000u;
    name_ = "lvp" + std::to_string(id);
    const std::string prefix = "10.213." + std::to_string(id / 64) + ".";
    host_ip_ = prefix + std::to_string((id % 64) * 4 + 1);
    ip_ = prefix + std::to_string((id % 64) * 4 + 2);
    remove_links();
    for (const auto& command : {
             "ip netns add " + name_,
             "ip link add " + name_ + "h type veth peer name " + name_ + "n",
             "ip link set " + name_ + "n netns " + name_,
             "ip addr add " + host_ip_ + "/30 dev " + name_ + "h",
             "ip link set " + name_ + "h up",
             "ip netns exec " + name_ + " ip addr add " + ip_ + "/30 dev " + name_ + "n",
             "ip netns exec " + name_ + " ip link set " + name_ + "n up",
         }) {
      if (auto failed = run(command); !failed.empty()) {
        error_ = command + ": " + failed;
        return;
      }
    }
    listen_in_namespace();
    if (error_.empty()) server_ = std::thread([this] { serve(); });
  }

  ~NetnsBackend() {
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (server_.joinable()) server_.join();
    if (listener_ >= 0) ::close(listener_);
    remove_links();
  }

  const std::string& error() const { return error_; }
  const std::string& ip() const { return ip_; }

  // The request lines received so far ("GET /a%20b HTTP/1.1").
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // The command's output when it fails, "" when it succeeds.
  static std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return "cannot run";
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    if (status == 0) return {};
    return out.empty() ? "exit status " + std::to_string(status) : out;
  }

  void remove_links() {
    run("ip link del " + name_ + "h");
    run("ip netns del " + name_);
  }

  // setns changes only the calling thread, so a thread of its own makes the
  // socket, which stays in that namespace wherever it is used.
  void listen_in_namespace() {
    std::thread([this] {
      const int ns = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
        error_ = "cannot enter network namespace " + name_;
        if (ns >= 0) ::close(ns);
        return;
      }
      ::close(ns);
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(kPort);
      ::inet_pton(AF_INET, ip_.c_str(), &address.sin_addr);
      const int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        error_ = "cannot listen on " + ip_;
        if (fd >= 0) ::close(fd);
        return;
      }
      listener_ = fd;
    }).join();
  }

  void serve() {
    for (;;) {
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;  // shut down
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request.substr(0, request.find("\r\n")));
      }
      const std::string body = kBody;
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::string name_;
  std::string host_ip_;
  std::string ip_;
  std::string error_;
  int listener_ = -1;
  std::thread server_;
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
};

}  // namespace lumavane::networking_it
