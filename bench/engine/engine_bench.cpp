// Measures the engine over its standard input and output: time from start to
// the first handshake reply, resident memory after start, and handshake round
// trips per second with 1 and with 64 requests in flight.
//
//   engine_bench [path to lumavane-engine]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "testing/engine_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using lumavane::engine::testing::EngineProcess;

const std::string request =
    R"({"jsonrpc":"2.0","id":1,"method":"handshake","params":{"clientVersion":"bench","protocolVersion":"1.0.0"}})"
    "\n";

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// Counts reply lines as they arrive.
class ReplyCounter {
 public:
  explicit ReplyCounter(int fd) : fd_(fd) {}
  // Blocks until at least one more reply has arrived; returns how many did.
  long read_some() {
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return -1;
      long lines = std::count(buf, buf + n, '\n');
      if (lines > 0) return lines;
    }
  }

 private:
  int fd_;
};

double rate(std::string_view binary, int in_flight, long total) {
  EngineProcess engine({std::string(binary), {}, false});
  ReplyCounter replies(engine.stdout_fd());
  std::string window;
  for (int i = 0; i < in_flight; ++i) window += request;
  engine.send(window);
  long sent = in_flight, received = 0;
  auto start = Clock::now();
  while (received < total) {
    long got = replies.read_some();
    if (got < 0) return 0;
    received += got;
    long more = std::min(got, total - sent);
    if (more > 0) {
      std::string batch;
      for (long i = 0; i < more; ++i) batch += request;
      engine.send(batch);
      sent += more;
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine.close_stdin();
  engine.wait();
  return static_cast<double>(received) / seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::string binary = argc > 1 ? argv[1] : LUMAVANE_ENGINE_BINARY;

  std::vector<double> start_ms;
  long rss = 0;
  for (int run = 0; run < 30; ++run) {
    auto t0 = Clock::now();
    EngineProcess engine({binary, {}, false});
    engine.send(request);
    if (!engine.read_line()) {
      std::fprintf(stderr, "no handshake reply from %s\n", binary.c_str());
      return 1;
    }
    start_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    rss = std::max(rss, resident_kib(engine.pid()));
    engine.close_stdin();
    engine.wait();
  }
  std::sort(start_ms.begin(), start_ms.end());
  std::printf("start to handshake reply: median %.2f ms, best %.2f ms, worst %.2f ms (30 runs)\n",
              start_ms[start_ms.size() / 2], start_ms.front(), start_ms.back());
  std::printf("resident memory after start: %.1f MiB (largest of 30 runs)\n", static_cast<double>(rss) / 1024.0);
  std::printf("handshakes per second, 1 in flight: %.0f\n", rate(binary, 1, 20000));
  std::printf("handshakes per second, 64 in flight: %.0f\n", rate(binary, 64, 300000));
  return 0;
}
