// Round-trip cost of one request through the supervisor, against the same
// request written straight to the engine's standard input and read back.
//   supervisor_overhead_bench <engine> [requests]

#include "supervisor/supervisor.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/parse.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;

namespace {

// Both sides send this same text: the direct run pastes it into each request line, the supervised
// run parses it once before timing. It must hold no newline, since a newline ends a request.
const char* handshake_params = R"({"capabilities":["clusters"],"clientVersion":"0.1.0","protocolVersion":"1.0.0"})";

struct Stats {
  double mean_us, median_us, p99_us;
};

// Takes its own copy so that sorting leaves the caller's samples in order. The vector must not be
// empty. With 2000 samples the median is element 1000 and p99 is element 1980 of the sorted list.
Stats summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  return {sum / static_cast<double>(samples.size()), samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// The engine on two pipes, driven line by line without the supervisor.
std::vector<double> direct_round_trips(const std::string& engine, int count) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child drops the parent's ends. If it kept the write end of its own input, closing that
  // pipe below would never reach it as end of file.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string path = engine;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  // With the parent's copy of out[1] closed, getline sees end of file when the engine dies instead
  // of blocking for good.
  close(in[0]);
  close(out[1]);
  FILE* reader = fdopen(out[0], "r");
  std::vector<double> samples;
  char* line = nullptr;
  size_t capacity = 0;
  for (int id = 1; id <= count; ++id) {
    const std::string request = "{\"id\":" + std::to_string(id) +
                                ",\"jsonrpc\":\"2.0\",\"method\":\"handshake\",\"params\":" + handshake_params + "}\n";
    // The request is built before the clock starts, so a sample covers the write, the engine's
    // work, the read and the parse.
    const auto began = Clock::now();
    if (write(in[1], request.data(), request.size()) < 0) break;
    if (getline(&line, &capacity, reader) < 0) break;
    // Parse the reply as the supervisor would have to, so both sides read JSON.
    (void)json::parse(line);
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
  }
  free(line);
  // End of input is the engine's signal to finish, so this close has to come before waitpid, which
  // blocks until the engine has exited.
  close(in[1]);
  fclose(reader);
  waitpid(pid, nullptr, 0);
  return samples;
}

// The loop runs on a thread of its own while this one blocks on futures. Calling get() on the
// loop's thread would deadlock, as nothing would be left to complete the operation.
std::vector<double> supervised_round_trips(const std::string& engine, int count) {
  asio::io_context io;
  // Keeps run() from returning while no operation is pending, as before the start and between
  // requests.
  auto work = asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  lumavane::supervisor::StartOptions options;
  options.search = lumavane::supervisor::EngineSearch{engine, std::nullopt, false};
  auto started = lumavane::supervisor::async_start(io.get_executor(), nullptr, options, asio::use_future).get();
  std::vector<double> samples;
  if (started) {
    const json::value params = json::parse(handshake_params);
    for (int i = 0; i < count; ++i) {
      const auto began = Clock::now();
      auto result = started->async_send_request("handshake", params, asio::use_future).get();
      if (!result) break;
      samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
    }
    // Shutdown needs the loop to complete it, so it is awaited before the loop is stopped.
    started->async_shutdown(std::chrono::seconds(5), asio::use_future).get();
  }
  work.reset();
  io.stop();
  runner.join();
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: supervisor_overhead_bench <engine> [requests]\n");
    return 2;
  }
  // Writing to an engine that has died then fails with an error, which ends the loop, instead of
  // killing the benchmark.
  signal(SIGPIPE, SIG_IGN);
  const std::string engine = argv[1];
  const int count = argc > 2 ? std::stoi(argv[2]) : 2000;
  const auto direct = direct_round_trips(engine, count);
  const auto supervised = supervised_round_trips(engine, count);
  // Either run stops at its first failure and returns fewer samples, and figures from different
  // counts would not compare.
  if (direct.size() != static_cast<size_t>(count) || supervised.size() != static_cast<size_t>(count)) {
    std::fprintf(stderr, "a run ended early (%zu direct, %zu supervised)\n", direct.size(), supervised.size());
    return 1;
  }
  const Stats d = summarise(direct), s = summarise(supervised);
  std::printf("requests: %d sequential \"handshake\" calls to %s\n", count, engine.c_str());
  std::printf("direct:     mean %.1f us, median %.1f us, p99 %.1f us\n", d.mean_us, d.median_us, d.p99_us);
  std::printf("supervised: mean %.1f us, median %.1f us, p99 %.1f us\n", s.mean_us, s.median_us, s.p99_us);
  // The second figure is the difference of the two medians, not a median of paired differences.
  // The target is only printed; the exit code does not depend on it.
  std::printf("overhead:   mean %.1f us, median %.1f us per request (target < 1000 us)\n", s.mean_us - d.mean_us,
              s.median_us - d.median_us);
  return 0;
}
