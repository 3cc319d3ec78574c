#pragma once
// The engine binary as a child process with piped standard streams, for
// process-level tests and the benchmark.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace lumavane::engine::testing {

using namespace std::chrono_literals;

class EngineProcess {
 public:
  struct Options {
    std::string binary;
    std::vector<std::string> args;
    // When false the engine's log goes to /dev/null.
    bool capture_stderr = true;
  };
  explicit EngineProcess(Options options);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }

  // Writes all bytes to the engine's standard input; false once it is closed.
  bool send(std::string_view bytes);
  void close_stdin();
  void close_stdout();
  // The next line of standard output without its line feed; none on time-out or end.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 10s);
  void signal(int sig);
  // The wait status once the process has ended; none if it runs past `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout = 10s);
  // Everything the engine wrote to standard error so far; all of it after wait().
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string pending_;
  std::optional<int> status_;
  mutable std::mutex log_mu_;
  std::string log_;
  std::thread log_reader_;
};

}  // namespace lumavane::engine::testing
