/*
 * Starts the bridge as a child process on a loopback port, posts one "pods.list" to it over a
 * plain socket and times the answer. The connection is made before the clock starts, so start-up
 * is not counted. Memory peaks are read while the child still runs. A failure leaves `ms` at -1
 * and puts the reason in `why`.
 */
#include "bridge_call.hpp"

#include "bench_child.hpp"
#include "bench_common.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lumavane::bench {

namespace {

// Used for the bridge's --port, the Host header and the connection, which must agree.
constexpr unsigned short kPort = 3012;

int connect_loopback(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
  ::close(fd);
  return -1;
}

// A connection once the bridge listens (its engine is started by then).
int wait_for_bridge(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try opens a new socket, since one whose connect failed cannot be relied on for another.
    if (const int fd = connect_loopback(kPort); fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send() may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error return instead of a SIGPIPE that would end the benchmark.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The body of one HTTP answer with a Content-Length; empty on failure.
std::string read_answer(int fd) {
  std::string data;
  char chunk[1 << 16];
  std::size_t header_end = std::string::npos, length = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return {};
    data.append(chunk, static_cast<std::size_t>(n));
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      // The header may arrive in pieces; keep reading until its blank line is there.
      if (header_end == std::string::npos) continue;
      const auto at = data.find("Content-Length: ");
      if (at == std::string::npos || at > header_end) return {};
      length = std::stoul(data.substr(at + 16));
      data.reserve(header_end + 4 + length);
    }
    // Stops by length, without waiting for the peer to close. With header_end 100 and length 50,
    // the answer is complete at 154 bytes and the body starts at 104.
    if (data.size() >= header_end + 4 + length) return data.substr(header_end + 4, length);
  }
}

}  // namespace

BridgeRun bridge_pods_list(const std::string& bridge, const std::string& engine, const std::string& params) {
  BridgeRun run;
  const auto root = std::filesystem::temp_directory_path() / ("lumavane-bridge-root-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  // The temporary stream closes at the end of this statement, so the page is written before the
  // bridge starts.
  std::ofstream(root / "index.html") << "<!doctype html>";
  Child child({bridge, "--root", root.string(), "--engine", engine, "--port", std::to_string(kPort)});
  const int fd = wait_for_bridge(std::chrono::seconds(15));
  if (fd < 0) {
    run.why = "the bridge did not listen on 127.0.0.1:" + std::to_string(kPort);
    return run;
  }
  // `params` is pasted in unchanged, so it must be valid JSON.
  const std::string body = R"({"method":"pods.list","params":)" + params + "}";
  const std::string request = "POST /api/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(kPort) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  const auto started = std::chrono::steady_clock::now();
  std::string answer;
  if (send_all(fd, request)) answer = read_answer(fd);
  const double took = ms_since(started);
  ::close(fd);
  run.peak_rss_kb = status_kb(child.pid(), "VmHWM:");
  if (const auto engines = children_of(child.pid()); !engines.empty())
    run.engine_peak_rss_kb = status_kb(engines.front(), "VmHWM:");
  std::filesystem::remove_all(root);
  // rfind() from position 0 tests only the start of the answer. An empty answer from a failed send
  // or read ends here too.
  if (answer.rfind(R"({"result":)", 0) != 0) {
    run.why = "no result: " + answer.substr(0, 200);
    return run;
  }
  run.ms = took;
  run.body_bytes = answer.size();
  return run;
}

}  // namespace lumavane::bench
